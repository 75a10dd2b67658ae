// Plugging the graphics subsystem into start-up, page loading and the frame loop: the
// "cpattern" resource kind, the pattern list's life, the drawing step (background,
// sprites) and the screen-size globals.
#pragma once

#include <string>

namespace belno {

// Called before the kernel loads. `mainWindow`: the player has a main window, whose
// creation lets the sprite natives make sprites.
void InstallGraphics(bool mainWindow);

// The drawing half of DrawAll: fills the picture with "$bgcolor" (unless start-up is
// running or no page is loaded) and draws the frame's sprites.
void DrawScreen();

// "$screenWidth" and "$screenHeight": a page that gives both a positive size sets the
// picture's size; otherwise they are set to it. Running it again changes nothing.
void SyncScreenGlobals();

// Writes the game picture to `posixPath` as PNG; false with a message on stderr.
bool WriteScreenshot(const std::string& posixPath);

}  // namespace belno
