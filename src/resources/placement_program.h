// The placement program of a page: one class source that creates, sets up and shows
// every object the page's generators describe.
//
// The boot object's native "generate" writes it into the Temp directory the first time a
// page starts and reuses it while the page (and its classes) are unchanged; running it
// creates the page's objects and makes those placed directly under "usr.gen" appear.
#pragma once

#include <string>

#include "vm/resource.h"

namespace belno {

class TMultiEvaluator;

// The file the placement program of the current page is cached in:
// TempFileName(CurrentPageFile, kPlacementFilePrefix) + ".belno".
std::string GeneratedFileName();

// Generators whose class was missing when a placement program was built: the player's
// exit code reports them even though the other objects are placed.
extern int32_t MissingGeneratorClasses;

// What a trace entry at byte `position` of the placement program `file` stands for in
// the game's own files: the page file and the generator whose statement it is
// ("/games/shot/stage1.cmml (generator usr.gen.$ship, class Ship)"), or the global
// value a statement sets. Empty for any other file: the program is the player's own
// working file in Temp and means nothing to the game's author.
std::string PlacementPlaceText(const std::string& file, int32_t position);

// Adds the statements of the program for the tree at `usr` to `program`: the page's
// hash, the reset of the game's objects, then pass 0 (initial values of globals,
// creations) and pass 1 (field settings, generator hand-over, onGenerate, appearance).
// A generator whose class is missing is reported and left out, one whose class is not
// compiled is noted on the console and left out.
void BuildPlacementProgram(TResource* usr, TMultiEvaluator& program);

// True when the program file was written for another state of the page: its recorded
// page hash differs from the page's, or a class of the project changed after it.
bool PlacementProgramStale(const std::string& file);

// generate(): builds the program file when it is missing or stale (printing
// "ページ再構築中"), compiles it and runs it to completion. Errors are reported, never
// raised: the boot process that called it goes on.
void Generate();

// Binds "generate" of "classes.lang.Boot".
void RegisterGenerateNative();

}  // namespace belno
