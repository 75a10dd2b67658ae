/*
 * Creates a playable game skeleton in a new directory: a project file, a page, a hero class
 * source, a readme and a generated PNG pattern sheet. NewProjectCommand normalizes DIR, refuses
 * any path that already exists, and creates any missing parent folders, recording them so a
 * failure can remove them again. It writes every file into a hidden mkdtemp folder beside DIR and
 * renames that folder to DIR once all writes succeed. Any failure after the folders are made
 * removes what was made and prints one message naming DIR instead of the hidden folder.
 */
#include "host/new_project.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/host_state.h"
#include "graphics/screen.h"
#include "graphics/surface.h"
#include "platform/atomic_file.h"
#include "platform/message_text.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

// Lines end in CR LF like every project file the player writes.
std::string Lines(std::initializer_list<const char*> lines) {
  // Each line gets CR LF appended, so {"a", "b"} becomes "a\r\nb\r\n", with a terminator after the
  // last line too.
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

const std::string& ProjectText() {
  // Built on the first call only; later calls return the same string.
  static const std::string text = Lines({
      "<resourcelist name=\"project\">",
      " <resourcelist name=\"pages\">",
      "  <page name=\"$page_main\" src=\"main.cmml\"/>",
      " </resourcelist>",
      " <resourcelist name=\"params\">",
      "  <param name=\"mainPage\" value=\"$page_main\"/>",
      "  <param name=\"title\" value=\"New Game\"/>",
      "  <param name=\"version\" value=\"1.0\"/>",
      " </resourcelist>",
      "</resourcelist>",
  });
  return text;
}

const std::string& PageText() {
  static const std::string text = Lines({
      "<resourcelist name=\"usr\">",
      " <resourcelist name=\"patterns\">",
      "  <cpattern name=\"$pat_hero\" src=\"hero.png\"/>",
      " </resourcelist>",
      " <resourcelist name=\"classes\">",
      "  <class name=\"Hero\" src=\"Hero.belno\"/>",
      " </resourcelist>",
      " <resourcelist name=\"global\">",
      "  <globalvalue name=\"$bgcolor\" value=\"4210752\"/>",
      " </resourcelist>",
      " <resourcelist name=\"gen\">",
      "  <generator className=\"Hero\" name=\"$hero\"/>",
      " </resourcelist>",
      "</resourcelist>",
  });
  return text;
}

const std::string& HeroText() {
  static const std::string text = Lines({
      "// The hero: the arrow keys move it, Space changes its pattern.",
      "extends Char;",
      "",
      "x = $screenWidth / 2;",
      "y = $screenHeight / 2;",
      "p = $pat_hero;",
      "speed = 2;",
      "while (1) {",
      "  if (getkey(37)) x -= speed;  // left",
      "  if (getkey(39)) x += speed;  // right",
      "  if (getkey(38)) y -= speed;  // up",
      "  if (getkey(40)) y += speed;  // down",
      "  if (getkey(32) == 1) p = $pat_hero + 1 - (p - $pat_hero);  // Space: the other pattern",
      "  update();",
      "}",
  });
  return text;
}

const std::string& ReadmeText() {
  static const std::string text =
      "# A new Belno game\n"
      "\n"
      "Play it:\n"
      "\n"
      "    belno main.cmml\n"
      "\n"
      "The arrow keys move the hero, Space shows its other pattern. While the\n"
      "window is open, saving `Hero.belno`, `main.cmml` or `hero.png` reloads the\n"
      "page at once.\n"
      "\n"
      "- `default.belnoprj`: the project; its `mainPage` is the page played first.\n"
      "- `main.cmml`: the page: its pattern sheet, classes, globals and the objects\n"
      "  placed when it opens (`gen`).\n"
      "- `Hero.belno`: the class of the hero (`extends Char`).\n"
      "- `hero.png`: the pattern sheet. Each pattern is drawn inside a one-pixel\n"
      "  frame; the frame's colour is transparent inside it, and the pixel at the\n"
      "  top-left corner of the sheet is its background. `$pat_hero` is the number\n"
      "  of the first pattern, `$pat_hero + 1` the second.\n"
      "\n"
      "F12 saves a screenshot into `captures/`, F11 starts and stops recording a GIF\n"
      "clip there.\n";
  return text;
}

// Two 16 x 16 patterns side by side, each in a magenta frame on a black sheet: a
// round face and the same face winking. One background column lies between frames,
// and the last frame ends well before the sheet's last two columns.
graphics::TSurface HeroSheet() {
  constexpr int kSide = 16;
  constexpr uint32_t kBackground = 0x000000, kFrame = 0xFF00FF;
  constexpr uint32_t kFace = 0xFFD040, kEye = 0x202020;
  // 2 * (16 + 3) + 4 = 42 columns by 20 rows. The frames span columns 1..18 and 20..37, column 19
  // is background between them, and columns 38..41 stay background.
  graphics::TSurface sheet(2 * (kSide + 3) + 4, kSide + 4);
  for (int32_t y = 0; y < sheet.Height(); ++y)
    for (int32_t x = 0; x < sheet.Width(); ++x) sheet.SetPixel(x, y, kBackground);
  for (int n = 0; n < 2; ++n) {
    // The first pattern's frame starts at x0 = 1 and the second at x0 = 20; each frame is kSide +
    // 2 = 18 pixels across.
    const int x0 = 1 + n * (kSide + 3), y0 = 1;  // the frame's top-left corner
    for (int i = 0; i < kSide + 2; ++i) {
      sheet.SetPixel(x0 + i, y0, kFrame);
      sheet.SetPixel(x0 + i, y0 + kSide + 1, kFrame);
      sheet.SetPixel(x0, y0 + i, kFrame);
      sheet.SetPixel(x0 + kSide + 1, y0 + i, kFrame);
    }
    // Inside: frame-coloured (transparent) corners around a disc.
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // These are doubled offsets from the centre of the 16 x 16 inside, so they are odd values
        // from -15 to 15 and the test needs no fractions. At corner (0,0), 225 + 225 = 450 > 256,
        // so the pixel gets the frame colour. At (0,7), 225 + 1 = 226, so it is face.
        const int dx = 2 * x - kSide + 1, dy = 2 * y - kSide + 1;
        const bool inDisc = dx * dx + dy * dy <= kSide * kSide;
        sheet.SetPixel(x0 + 1 + x, y0 + 1 + y, inDisc ? kFace : kFrame);
      }
    // Both patterns get a left eye in column 5, rows 5..7; only the first gets the right eye in
    // column 10. The second instead gets a line across columns 9..12 on row 7. Row 11 is the
    // mouth.
    for (int y = 5; y < 8; ++y) {
      sheet.SetPixel(x0 + 1 + 5, y0 + 1 + y, kEye);
      if (n == 0) sheet.SetPixel(x0 + 1 + 10, y0 + 1 + y, kEye);
    }
    if (n == 1)
      for (int x = 9; x < 13; ++x) sheet.SetPixel(x0 + 1 + x, y0 + 1 + 7, kEye);
    for (int x = 5; x < 11; ++x) sheet.SetPixel(x0 + 1 + x, y0 + 1 + 11, kEye);
  }
  return sheet;
}

mode_t CurrentUmask() {
  // umask can only be read by setting it, so the old mask is put straight back.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  if (platform::WriteFileAtomically(path.string(), text, error)) return true;
  error = "cannot write " + error;
  return false;
}

bool WriteSkeleton(const fs::path& dir, std::string& error) {
  const graphics::TSurface sheet = HeroSheet();
  // The && chain stops at the first failed write, leaving that write's error. For the PNG, the
  // comma expression sets the message and yields false.
  return WriteText(dir / "default.belnoprj", ProjectText(), error) &&
         WriteText(dir / "main.cmml", PageText(), error) &&
         WriteText(dir / "Hero.belno", HeroText(), error) &&
         WriteText(dir / "README.md", ReadmeText(), error) &&
         (graphics::WritePng(sheet, sheet.ClientRect(), (dir / "hero.png").string(), error) ||
          (error = "cannot write " + error, false));
}

}  // namespace

int NewProjectCommand(const std::string& dir) {
  std::error_code ec;
  fs::path path = fs::path(dir).lexically_normal();
  // lexically_normal keeps a trailing separator, so "games/new/" has an empty filename;
  // parent_path turns it into "games/new".
  if (!path.has_filename()) path = path.parent_path();  // "DIR/"
  // Never write into something that is there: an author's files are never overwritten.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    platform::PrintMessage(dir + " already exists; give a new directory");
    return kExitUnusable;
  }
  // The folders above DIR that are made for it, outermost first: a failure removes them.
  std::vector<fs::path> made;
  const fs::path parent = fs::absolute(path, ec).parent_path();
  // Walks up from DIR's absolute parent while each folder is missing. For /a/b/c/DIR with only /a
  // present, made becomes [/a/b, /a/b/c].
  for (fs::path p = parent; !p.empty() && fs::symlink_status(p, ec).type() == fs::file_type::not_found;
       p = p.parent_path())
    made.insert(made.begin(), p);
  auto undo = [&made] {
    std::error_code ignored;
    // Removes the innermost folder first, since fs::remove deletes only empty directories.
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
  };
  // create_directories may return false or set ec; either counts as failure here.
  if (!made.empty() && (!fs::create_directories(parent, ec) || ec)) {
    platform::PrintMessage("cannot create " + dir + " (" + ec.message() + ")");
    undo();
    return kExitUnusable;
  }
  // The game is written into a hidden folder beside DIR and renamed to DIR when complete:
  // a failure on the way (a full disk) leaves nothing behind.
  std::string building = (parent / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place, so building then holds the real folder name.
  if (!mkdtemp(building.data())) {
    platform::PrintMessage("cannot create " + dir + " (" + std::strerror(errno) + ")");
    undo();
    return kExitUnusable;
  }
  std::string error;
  // mkdtemp creates the folder as 0700; the chmod gives it the usual permissions, e.g. 0755 under
  // umask 022. When error is still empty afterwards, chmod or rename failed and errno describes
  // why.
  if (chmod(building.c_str(), 0777 & ~CurrentUmask()) != 0 || !WriteSkeleton(building, error) ||
      rename(building.c_str(), path.c_str()) != 0) {
    if (error.empty()) error = "cannot create " + dir + " (" + std::strerror(errno) + ")";
    // Named as the author will look for them.
    for (size_t at = error.find(building); at != std::string::npos; at = error.find(building))
      error.replace(at, building.size(), path.string());
    // Errors go to ec and are not reported; the message below is the one that matters.
    fs::remove_all(building, ec);
    undo();
    platform::PrintMessage(error);
    return kExitUnusable;
  }
  // Reports DIR as the user typed it, not the normalized path.
  std::printf("belno: a new game in %s; play it with: belno %s\n", dir.c_str(),
              (fs::path(dir) / "main.cmml").string().c_str());
  return 0;
}

}  // namespace belno
