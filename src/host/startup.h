// Start-up: the first paint runs stage one (InitHost) and stage two (BootSystem).
#pragma once

namespace belno {

// Stage one: program directory, start file, settings store, current directory.
void InitHost();

// Stage two: loads the kernel, binds natives, loads the project, opens the start page.
void BootSystem();

// The main window's paint handler: the first call starts the system up; later calls draw.
void FirstPaint();

}  // namespace belno
