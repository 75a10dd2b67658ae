// belno-cvn: compiles a music text into a ".cvn" music file.
//   belno-cvn INPUT [OUTPUT]   (OUTPUT defaults to INPUT with the extension ".cvn")
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sound/music_text.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: belno-cvn INPUT [OUTPUT]\n");
    return 2;
  }
  const std::string input = argv[1];
  std::string output = argc == 3 ? argv[2] : input;
  if (argc == 2) {
    // The extension is dropped only when its dot comes after the last slash, so "dir.v/song"
    // becomes "dir.v/song.cvn" while "song.txt" becomes "song.cvn".
    const size_t dot = output.find_last_of('.');
    const size_t slash = output.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.resize(dot);
    output += ".cvn";
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "belno-cvn: cannot read %s\n", input.c_str());
    return 1;
  }
  // The whole input is read unchanged, since it is opened in binary mode, before anything is
  // compiled.
  std::stringstream text;
  text << in.rdbuf();
  const belno::sound::TMusicTextResult r = belno::sound::CompileMusicText(text.str());
  // A failed compile returns before the output is opened, so no output file is created.
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), r.error.c_str());
    return 1;
  }
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(r.cvn.data()), static_cast<std::streamsize>(r.cvn.size()));
  out.close();
  // Checking after close() also catches errors from the final flush, not just from the write.
  if (!out) {
    std::fprintf(stderr, "belno-cvn: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
