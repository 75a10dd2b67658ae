// Turning markup into resources, and the operations that create, attach, detach and save
// a resource by its dotted path.
//
// Each element becomes a resource by its tag (case-sensitive): "resourcelist" and
// "classlist" lists, "class" class records, "globalvalue" global values, "param"
// parameters, and "link" the first element of another file. Other kinds (pattern
// sheets, generators, modules, custom resources) register a factory for their tag.
// Nothing is initialised here: classes compile and globals get their values in
// Initialize.
#pragma once

#include <string>
#include <string_view>

#include "base/markup_text.h"
#include "base/text_file.h"
#include "vm/resource.h"

namespace belno {

class TSGML;
class TRTTI;

// Makes the resource for an element of tag `tag`. `name` is the "name" attribute and
// `src` the "src" attribute resolved against the base directory (empty when absent).
using ResourceFactory = TResource* (*)(const TSGML& element, const std::string& baseDir,
                                       std::string name, std::string src);
// Registers the factory of a tag the loader does not know itself ("generator",
// "cpattern", "module"); nullptr removes it.
void RegisterResourceTag(std::string_view tag, ResourceFactory factory);

// Makes a custom resource for an element whose tag names a class record
// "classes.customres." + tag. While unset, such tags are invalid tag names.
using CustomResourceFactory = TResource* (*)(const TSGML& element, const std::string& baseDir,
                                             TRTTI* cls);
struct TLoaderHooks {
  CustomResourceFactory customResource = nullptr;
};
TLoaderHooks& LoaderHooks();

// One element and its children to a resource; nullptr (after the message box tag +
// "は不正なタグ名です") for an unknown tag. Errors of linked files propagate.
TResource* CreateResource(const TSGML& element, const std::string& baseDir);

// The resource made from the first element of `text`; nullptr when there is none.
// Relative "src" paths resolve against `baseDir`, or ResourceBaseDir when it is empty.
TResource* LoadResourceText(std::string_view text, const std::string& baseDir = std::string());

// Reads the file (resolved against ResourceBaseDir) and returns the resource made from
// its first element, with Src set to the file; nullptr when the file holds no element.
// A missing file shows path + "が見つかりません" and raises EResourceError.
TResource* LoadResourceFile(const std::string& path);

// The kinds of CreateResourceAt.
enum TResourceKind { rkList = 0, rkGlobalValue = 1, rkClass = 2, rkLink = 3 };

// Makes a new resource of `kind` named after the last component of `path` and appends it
// to the resource at the parent path (the root when `path` has no "."). A class whose
// source `file` is missing gets one holding "extends classes.lang.Object;"; a link whose
// file is missing gets an empty list file. Returns the attached resource, or nullptr
// when there is no such parent (nothing is kept then).
TResource* CreateResourceAt(const std::string& file, const std::string& path, int kind);

// Names `resource` after the last component of `path` and appends it to the resource at
// the parent path. Returns false, leaving the resource with the caller, when there is no
// such parent or it takes no children.
bool AttachAt(const std::string& path, TResource* resource);

// Removes and destroys the resource at `path` from its parent.
void DetachAt(const std::string& path);

// Writes the resource at `path` back to its Src file (its markup lines, each followed by
// CR LF). A resource without Src shows path + "は保存できません"; a file that cannot be
// written raises EResourceError.
void SaveResourceAt(const std::string& path);

// Appends to `target` a clone of every child of `source` whose name it does not have, in
// order; returns whether it added any.
bool MergeMissing(TResource* target, TResource* source);

}  // namespace belno
