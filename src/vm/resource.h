// The resource tree: the node class every resource kind derives from.
//
// Everything a game consists of (classes, global values, parameters, pattern sheets,
// generators, modules, pages) is a node of one tree, found by a dotted path of names
// from the root ("usr.classes", "classes.lang.Object"); names compare ignoring letter
// case. Resources are host objects: a vkHost value can name one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/resource_error.h"
#include "vm/value.h"

namespace belno {

class TResource;

// The counters of one initialisation pass.
struct TInitContext {
  int32_t Pending = 0;  // must wait for a later pass
  int32_t Done = 0;     // initialised (counted again in every pass)
  int32_t Failed = 0;
};

// Iterates over the children of a list; Remove destroys the child returned last.
class TIterator {
 public:
  virtual ~TIterator() = default;
  virtual bool HasNext() = 0;
  virtual TResource* Next() = 0;
  virtual void Remove() = 0;
};

// A visitor of the tree (page-file collector, generator runner, module initialiser).
class TResourceIterator {
 public:
  virtual ~TResourceIterator() = default;
  virtual void Visit(TResource* resource) = 0;
};

using TStringList = std::vector<std::string>;

class TResource : public THostObject {
 public:
  TResource(std::string name, std::string src);
  ~TResource() override;
  TResource(const TResource&) = delete;
  TResource& operator=(const TResource&) = delete;

  std::string HostClassName() const override { return "TResource"; }

  // The virtual operations, in their fixed slot order (0-18).
  virtual std::unique_ptr<TIterator> CreateIterator();
  virtual void AddChild(TResource* child);
  virtual TResource* FindChild(std::string_view name);
  // The value a reference to the resource stands for (a global's storage, a class's
  // value); nullptr for kinds that have none.
  virtual TValue* ValueRef();
  // The script-side wrapper object, created on first use.
  virtual TValue* ScriptObject();
  virtual TResource* FindPath(std::string_view path);
  virtual void RemoveChild(TResource* child);
  // Initialises this resource and everything below it in passes; raises EResourceError.
  virtual bool Initialize();
  virtual void InitStep(TInitContext& ctx);
  // Narrows `dir` to the directory it shares with the directory of Src.
  virtual void CommonSrcDir(std::string& dir);
  virtual void Relocate(const std::string& fromDir, const std::string& toDir);
  virtual void WriteMarkup(TStringList& lines, const std::string& indent);
  virtual void ForgetObjects();
  virtual void Attached(TResource* parent);
  virtual void MarkObjects();
  virtual void Sweep();
  virtual void ListPaths(TStringList& lines, const std::string& prefix);
  virtual void Accept(TResourceIterator& visitor);
  // A copy made by writing the resource's markup and reading it back (against
  // ResourceBaseDir); attached nowhere, owned by the caller. nullptr for kinds that
  // write no markup.
  virtual TResource* Clone();

  // First half of destruction, which may refuse by raising (a class record with live
  // instances) and then leaves the resource intact. DestroyResource runs it and then
  // deletes; the C++ destructor only frees memory.
  virtual void BeforeDestroy();

  std::string Src;   // absolute path of the file the resource stands for, or empty
  std::string Name;  // compared ignoring letter case
  TResource* Parent = nullptr;
  TValue ObjectValue = TValue::Null();  // the script-side wrapper object
};

// The resource a host reference names, when it names a live one; nullptr for anything
// else (another host object, a destroyed resource, a forged reference).
TResource* ResourceOf(const TValue* v);
TResource* ResourceOf(const THostObject* host);

// Runs BeforeDestroy (which may raise, leaving the resource alive and in place), takes
// the resource out of its list and deletes it.
void DestroyResource(TResource* resource);

// What the node class needs of the kinds built on it (lists, the markup loader). The
// resource tree installs them (InstallResourceTreeHooks in resources/resource_list.h) as
// soon as it is part of the program; while one is unset, Clone gives nullptr and
// DestroyResource leaves the parent's list alone.
struct TResourceTreeHooks {
  // The resource that markup text describes (paths resolve against `baseDir`).
  std::function<TResource*(const std::string& text, const std::string& baseDir)> loadMarkup;
  // Takes `child` out of its parent's child list without destroying it.
  std::function<void(TResource* child)> detachFromParent;
};
TResourceTreeHooks& ResourceTreeHooks();

// The root of the tree (read from the kernel resource file at start-up).
extern TResource* ResourceRoot;
// The list "usrglobal": global variables created on first lookup collect there.
extern TResource* GlobalValueList;
// Directory against which relative paths of resources resolve: the program directory
// at start-up, the current page's directory once a page is loaded.
extern std::string ResourceBaseDir;

}  // namespace belno
