/*
 * Turns the program's arguments into a CommandLine and acts on it. ParseCommandLine reads the
 * arguments once, from left to right. It fills Options, picks an action (help, version, a tool,
 * new or play), and stops at the first error with an exit code. After that loop it makes the
 * output and input paths absolute and, for play, checks them through CheckOutputs. Main dispatches
 * on the action: tools and new run their commands, and errors are printed. For play, Main first
 * checks the page argument with StartArgumentError and then calls RunPlayer.
 */
#include "host/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/version.h"
#include "host/new_project.h"
#include "host/program_entry.h"
#include "host/script_command.h"
#include "host/startup.h"
#include "lang/commands.h"
#include "platform/atomic_file.h"
#include "platform/message_text.h"

namespace belno {
namespace {

// The words that select a tool. One only counts as a tool in the position ParseCommandLine allows:
// the first argument that is neither an option nor its value.
const char* const kTools[] = {"tokens", "parse", "script", "compile"};

bool IsTool(const std::string& s) {
  for (const char* t : kTools)
    if (s == t) return true;
  return false;
}

// Accepts a decimal with nothing after it that is not negative. "12" gives 12. "12x" stops at 'x'
// and "-3" is below zero, so both fail. On failure, out keeps its old value.
bool ParseCount(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end != '\0' || v < 0) return false;
  out = v;
  return true;
}

// True when stat succeeds on a regular file; read permission is not checked here.
bool IsReadableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compares the paths after weakly_canonical has resolved them, so "out.gif" and "dir/../out.gif"
// match even before the file exists. An error resolving either path counts as not the same.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// The files a run writes are checked before anything plays: one that cannot be written
// fails now (1), not after the run; one that would replace a file the run reads, or that
// two options name, is a wrong command line (64). 0 when all can be written.
int CheckOutputs(const Options& o, std::string& error) {
  // path refers into o, so these entries are valid only while o is.
  struct Named {
    const char* option;
    const std::string& path;
    const char* what = "";  // as the messages at the end of the run name it
  };
  const Named outputs[] = {{"--gif", o.gifOut, "the GIF"},
                           {"--screenshot", o.screenshot, "the screenshot"},
                           {"--wav-out", o.wavOut, "the recording"},
                           {"--record", o.recordFile, "the record file"}};
  // Inputs keep an empty what, since only outputs are named in the write-failure message.
  std::vector<Named> inputs{{"--input", o.inputFile}};
  // The page is read as well, unless the first argument is the word FULLSCREEN, which names no
  // file.
  if (!o.args.empty() && o.args[0] != "FULLSCREEN") inputs.push_back({"the page", o.args[0]});
  // Each output is compared with every input and with the outputs before it, so each pair is
  // checked once. With --gif a.gif --screenshot a.gif, the screenshot (i=1) meets the GIF (j=0),
  // and the result is "--gif and --screenshot name the same file".
  for (size_t i = 0; i < std::size(outputs); ++i) {
    const Named& out = outputs[i];
    if (out.path.empty()) continue;
    for (const Named& in : inputs)
      if (!in.path.empty() && SameFile(out.path, in.path)) {
        error = std::string(out.option) + " would overwrite " + in.option + ": " + out.path;
        return kExitUsage;
      }
    for (size_t j = 0; j < i; ++j)
      if (!outputs[j].path.empty() && SameFile(out.path, outputs[j].path)) {
        error = std::string(outputs[j].option) + " and " + out.option +
                " name the same file: " + out.path;
        return kExitUsage;
      }
    // Reached only after this output passed both comparisons. CheckWritable leaves its reason in
    // error, which is then prefixed, giving "cannot write the GIF " followed by that reason. An
    // earlier output that cannot be written returns before later outputs are compared.
    if (!platform::CheckWritable(out.path, error)) {
      error = std::string("cannot write ") + out.what + " " + error;
      return kExitUnusable;
    }
  }
  return 0;
}

// What is wrong with the page argument, "" when it can be played: a page file, a
// project file (.belnoprj) or a directory holding default.belnoprj.
std::string StartArgumentError(const std::string& arg) {
  static const std::string kExpected =
      "expected a page file (.cmml), a project file (.belnoprj) or a project directory "
      "holding default.belnoprj";
  struct stat st;
  // A path that stat cannot see is reported before any check of its type.
  if (stat(arg.c_str(), &st) != 0) return arg + "はありません";
  const std::string project = ProjectFileOfArgument(arg);
  // A directory is playable only when the project file derived from it is a regular file.
  if (S_ISDIR(st.st_mode) && !IsReadableFile(project))
    return arg + " is a directory without default.belnoprj: " + kExpected;
  // Anything that is neither a directory nor a regular file, such as a pipe or a device, is
  // refused.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return arg + " is no file: " + kExpected;
  // Readability comes last and is tested on the argument itself; for a directory, R_OK concerns
  // the directory, not its project file.
  if (access(arg.c_str(), R_OK) != 0) return "cannot read " + arg;
  return std::string();
}

}  // namespace

std::string UsageText() {
  return "usage: belno [options] [PAGE | DIR | PROJECT.belnoprj | FULLSCREEN]\n"
         "                             play a page, the start page of the project in\n"
         "                             DIR (its default.belnoprj) or of a project file\n"
         "       belno tokens FILE     print the tokens of a class source\n"
         "       belno parse FILE      print the parse tree of a class source\n"
         "       belno script FILE     compile FILE as a class and run its main code;\n"
         "                             each update() ends a step\n"
         "       belno compile FILE    compile FILE and print the code listing\n"
         "       belno new DIR         write a new game into DIR (which must not exist):\n"
         "                             a project, a page, a class and a pattern sheet\n"
         "\n"
         "Sources and pages may be written in UTF-8 or Shift-JIS.\n"
         "\n"
         "options:\n"
         "  --headless       no window, a virtual sound device, virtual 17 ms clock;\n"
         "                   message boxes are printed to stderr; the run ends\n"
         "                   at once when nothing is left to play\n"
         "  --console        copy console lines to stderr\n"
         "  --console=gc     the same, with the collector's line for every object and\n"
         "                   what the sound libraries said while a device opened\n"
         "  --frames N       end after N steps of the game (or of a script)\n"
         "  --input FILE     input events for headless runs and scripts, one a line,\n"
         "                   applied just before step STEP (the first step is 1):\n"
         "                   \"STEP down CODE\", \"STEP up CODE\" (a getkey key code),\n"
         "                   \"STEP move X Y\", \"STEP press X Y left|right\",\n"
         "                   \"STEP release X Y left|right\", \"STEP axis STICK X Y\",\n"
         "                   \"STEP button STICK N down|up\", \"STEP detach STICK\",\n"
         "                   \"STEP inputbox ok [TEXT]|cancel|close\",\n"
         "                   \"STEP selectbox N|close\" (answers to the dialog boxes)\n"
         "  --record FILE    write every key, mouse and joystick event of the run to\n"
         "                   FILE in the --input format, to replay it\n"
         "  --root DIR       use DIR as the program directory (kernel/, Usr/, Temp/)\n"
         "  --wav-out FILE   record all sound played into FILE (WAV, 8-bit mono 44100 Hz);\n"
         "                   headless MIDI music is rendered into FILE.midi.wav\n"
         "  --screenshot FILE  at the end of the run write the game picture to FILE (PNG)\n"
         "  --profile        measure the whole run with the profiler and print its table\n"
         "                   (tab-separated) to stderr at the end\n"
         "  --gif FILE       record the game picture of the whole run into FILE, an\n"
         "                   animated GIF at 29.4 frames a second; while playing, F11\n"
         "                   starts and stops a clip and F12 saves a PNG, both into\n"
         "                   captures/ beside the project\n"
         "  --watch          reload the page when one of its class sources, the page\n"
         "                   file or a pattern sheet changes (on by default in windowed\n"
         "                   play of a page named on the command line)\n"
         "  --no-watch       never reload the page on a change\n"
         "  --help           show this text\n"
         "  --version        show the version\n"
         "\n"
         "exit codes:\n"
         "  0   success\n"
         "  1   the page or FILE cannot be used (missing, unreadable, not a page, no\n"
         "      display, a broken kernel), a class did not compile, or an output\n"
         "      file (--gif, --screenshot, --wav-out, --record) cannot be written\n"
         "  2   a run-time error happened\n"
         "  64  the command line is wrong\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // Marks cl as an error and returns a copy of it, so each branch can return fail(...) directly.
  // The code defaults to the usage error, and kExitUnusable is passed where a named file is the
  // problem.
  auto fail = [&cl](std::string msg, int code = kExitUsage) {
    cl.action = CommandLine::Action::Error;
    cl.error = std::move(msg);
    cl.errorCode = code;
    return cl;
  };
  // `belno new DIR` takes nothing else.
  if (!args.empty() && args[0] == "new") {
    // Needs exactly one argument that is neither empty nor starts with '-'. So "new a b" and "new
    // --help" both fail.
    if (args.size() != 2 || args[1].empty() || args[1][0] == '-') return fail("new needs one directory");
    cl.action = CommandLine::Action::New;
    cl.toolFile = args[1];
    return cl;
  }
  // Options and positional arguments may be mixed in any order, but the first of help, version or
  // an error ends the parse. "belno --help --bogus" shows the help, while "belno --bogus --help"
  // fails.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as this option's value by advancing i, so a value starting with '-'
    // is accepted as it is. Returns false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      cl.action = CommandLine::Action::Help;
      return cl;
    } else if (a == "--version") {
      cl.action = CommandLine::Action::Version;
      return cl;
    } else if (a == "--headless") {
      cl.options.headless = true;
    } else if (a == "--console") {
      cl.options.console = true;
    } else if (a == "--console=gc") {
      cl.options.console = true;
      cl.options.consoleGc = true;
    } else if (a == "--profile") {
      cl.options.profile = true;
    } else if (a == "--frames") {
      std::string v;
      if (!value(v) || !ParseCount(v, cl.options.frames))
        return fail("--frames needs a number of steps");
    } else if (a == "--input") {
      if (!value(cl.options.inputFile)) return fail("--input needs a file");
      // A missing input file exits with 1, like other unusable files, not with the usage code.
      if (!IsReadableFile(cl.options.inputFile))
        return fail("cannot read input file: " + cl.options.inputFile, kExitUnusable);
    } else if (a == "--wav-out") {
      // Empty output names are refused, because an empty path means "not requested" in
      // CheckOutputs and in the conversion to absolute paths below.
      if (!value(cl.options.wavOut) || cl.options.wavOut.empty()) return fail("--wav-out needs a file");
    } else if (a == "--record") {
      if (!value(cl.options.recordFile) || cl.options.recordFile.empty())
        return fail("--record needs a file");
    } else if (a == "--screenshot") {
      if (!value(cl.options.screenshot) || cl.options.screenshot.empty())
        return fail("--screenshot needs a file");
    } else if (a == "--gif") {
      if (!value(cl.options.gifOut) || cl.options.gifOut.empty()) return fail("--gif needs a file");
    } else if (a == "--watch") {
      // Whichever of --watch and --no-watch comes later wins.
      cl.options.watch = 1;
    } else if (a == "--no-watch") {
      cl.options.watch = 0;
    } else if (a == "--root") {
      if (!value(cl.options.root)) return fail("--root needs a directory");
      struct stat st;
      // The root must already exist as a directory.
      if (stat(cl.options.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("no such directory: " + cl.options.root);
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return fail("unknown option: " + a);
    } else if (cl.action == CommandLine::Action::Play && cl.options.args.empty() && IsTool(a)) {
      cl.action = CommandLine::Action::Tool;
      cl.tool = a;
    } else if (cl.action == CommandLine::Action::Tool && cl.toolFile.empty()) {
      // The tool's file: the first argument after it that is not an option.
      cl.toolFile = a;
      // A missing tool file exits with 1, before any later argument is read.
      if (!IsReadableFile(cl.toolFile))
        return fail("cannot read file: " + cl.toolFile, kExitUnusable);
    } else {
      // In tool mode this collects the arguments after the tool's file. "belno script s.txt extra"
      // keeps "extra" in options.args.
      cl.options.args.push_back(a);
    }
  }
  // A tool word was given, but nothing followed it that could be its file.
  if (cl.action == CommandLine::Action::Tool && cl.toolFile.empty())
    return fail(cl.tool + " needs a file");
  // Loading a page changes the working directory: files named on the command line are
  // the ones in the directory the player was started in.
  for (std::string* f : {&cl.options.inputFile, &cl.options.wavOut, &cl.options.recordFile,
                         &cl.options.screenshot, &cl.options.gifOut}) {
    // --root and the page argument are left as given; only these five paths are made absolute.
    std::error_code ec;
    if (!f->empty()) {
      const std::filesystem::path abs = std::filesystem::absolute(*f, ec);
      // If absolute() fails, the path stays as the user wrote it.
      if (!ec) *f = abs.string();
    }
  }
  // Outputs are checked only for play; tools and new skip this, even though script and compile
  // receive the same options.
  if (cl.action == CommandLine::Action::Play) {
    std::string error;
    if (const int code = CheckOutputs(cl.options, error)) return fail(error, code);
  }
  return cl;
}

int Main(int argc, char** argv) {
  // argv[0], the program's own name, is left out.
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl = ParseCommandLine(args);
  switch (cl.action) {
    case CommandLine::Action::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("belno %s\n", kVersionText);
      return 0;
    case CommandLine::Action::Error:
      // Only usage errors point to --help; a message about a file stands alone.
      if (cl.errorCode == kExitUsage) {
        platform::PrintMessage(cl.error + " (see belno --help)");
      } else {
        platform::PrintMessage(cl.error);
      }
      return cl.errorCode;
    case CommandLine::Action::Tool:
      if (cl.tool == "tokens") return lang::TokensCommand(cl.toolFile);
      if (cl.tool == "parse") return lang::ParseCommand(cl.toolFile);
      if (cl.tool == "script") return ScriptCommand(cl.toolFile, cl.options);
      // Only compile can reach this line, since IsTool admits just four words and the other three
      // return above.
      return CompileCommand(cl.toolFile, cl.options);
    case CommandLine::Action::New:
      return NewProjectCommand(cl.toolFile);
    case CommandLine::Action::Play:
      break;
  }
  // A page named on the command line must exist: playing something else instead
  // would report a failure as success.
  const std::vector<std::string>& rest = cl.options.args;
  // An empty argument list and FULLSCREEN skip the check. Only rest[0] is examined; further
  // arguments reach RunPlayer unchanged.
  if (!rest.empty() && rest[0] != "FULLSCREEN") {
    const std::string error = StartArgumentError(rest[0]);
    if (!error.empty()) {
      platform::PrintMessage(error);
      return kExitUnusable;
    }
  }
  return RunPlayer(cl.options);
}

}  // namespace belno
