// Compiling every class of a part of the resource tree (the kernel at start-up, the
// modules once they are loaded).
#pragma once

namespace belno {

class TResource;

// Compiles every class of the tree below `root` that is not compiled yet. Unlike one
// Initialize, a class that fails does not stop the others: each is reported once and
// the rest go on compiling. Returns the number of classes that failed or could not be
// compiled because a superclass failed.
int CompileAllClasses(TResource* root);

}  // namespace belno
