/*
 * Compiles music text into a .cvn byte file. Each non-blank line names a channel A..J, and a
 * TParser appends that line's commands as bytes to the channel's TChannelText. Octave, default
 * length, running time and loop point carry over from one line of a channel to the next. Durations
 * stay unrounded and are rounded only against the running total. Once all lines are read, each
 * channel gets its end byte or loop jump, and the channels are written in order A..J after a short
 * header. Any error throws ECompile, which becomes the result's message.
 */
#include "sound/music_text.h"

#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "base/text_file.h"

namespace belno::sound {
namespace {

// The output always lists ten channels, A..J; an unused one is written with length 0.
constexpr int kChannelsInFile = 10;
// A whole note is 44100 units, so "4" is 11025 units and "8." is 5512.5 + 2756.25 = 8268.75.
constexpr double kUnitsPerWhole = 44100.0;  // a quarter note lasts 60 / tempo seconds
// The largest duration one 16-bit field holds; notes and rests longer than this are split.
constexpr int32_t kMaxDuration = 65535;
constexpr int32_t kMaxRepeat = 1000;

struct ECompile : std::runtime_error {
  ECompile(int line, int col, const std::string& msg)
      : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + msg) {}
};

// What one channel's lines compile to.
struct TChannelText {
  std::vector<uint8_t> bytes;
  int octave = 4;
  double length = kUnitsPerWhole / 4;  // the default note length in units
  double exact = 0;                    // music time so far, unrounded
  int64_t loopPoint = -1;              // byte where 'L' was written
  // Set by every note, rest or slide and cleared at '$'; a loop with no timed command after its
  // point is refused.
  bool timedAfterLoop = false;
  bool used = false;
};

class TParser {
 public:
  TParser(const std::string& text, int line, TChannelText& ch) : s_(text), line_(line), ch_(ch) {}

  void Run() { Sequence(false); }

 private:
  [[noreturn]] void Fail(const std::string& msg) const { throw ECompile(line_, static_cast<int>(i_) + 1, msg); }
  bool AtEnd() { SkipSpace(); return i_ >= s_.size(); }
  // Spaces, tabs, carriage returns and '|' are skipped before commands and numbers, but not before
  // a dot, a sharp or flat sign or a slide's '/'.
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '|')) ++i_;
  }
  // Commands are case-insensitive: the next character is lowercased, or '\0' at the end.
  char Peek() { SkipSpace(); return i_ < s_.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_]))) : '\0'; }
  bool HasNumber() {
    SkipSpace();
    return i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) ||
                              (s_[i_] == '-' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1]))));
  }
  // Reads a decimal number, perhaps negative, and checks it against lo..hi; on failure the column
  // points at the number's first character.
  int64_t Number(int64_t lo, int64_t hi, const char* what) {
    if (!HasNumber()) Fail(std::string("a number is missing after ") + what);
    const size_t start = i_;
    bool neg = false;
    if (s_[i_] == '-') {
      neg = true;
      ++i_;
    }
    int64_t v = 0;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
      v = v * 10 + (s_[i_] - '0');
      // Stops past a million so the value cannot overflow; every hi is far below that, so the
      // range check then fails.
      if (v > 1000000) break;
      ++i_;
    }
    if (neg) v = -v;
    if (v < lo || v > hi) {
      i_ = start;
      Fail(std::string(what) + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
    }
    return v;
  }
  // A length: "4", "8.", or nothing (the default); in duration units.
  double Length() {
    // Without a number the channel's default from 'l' is used, and dots still lengthen it.
    double units = ch_.length;
    if (HasNumber()) units = kUnitsPerWhole / static_cast<double>(Number(1, 256, "a length"));
    double add = units / 2;
    while (i_ < s_.size() && s_[i_] == '.') {
      units += add;
      add /= 2;
      ++i_;
    }
    return units;
  }
  void Emit(std::initializer_list<int> bytes) {
    for (int b : bytes) ch_.bytes.push_back(static_cast<uint8_t>(b));
  }
  // Little-endian: 11025 becomes 0x11, 0x2B.
  void Emit16(int32_t v) { Emit({v & 0xFF, (v >> 8) & 0xFF}); }
  // The rounded units of the next `units` of music time.
  int32_t Advance(double units) {
    const double before = ch_.exact;
    ch_.exact += units;
    ch_.timedAfterLoop = true;
    // Rounds the running total before and after and returns the difference, so errors never pile
    // up: three "8." notes reach 8268.75, 16537.5 and 24806.25, which round to 8269, 16538 and
    // 24806, giving 8269, 8269 and 8268.
    return static_cast<int32_t>(std::llround(ch_.exact) - std::llround(before));
  }
  int NoteNumber() {
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    const size_t at = i_;
    // Twelve numbers per octave, with c of octave 1 at 0: in octave 4, c is 36 and a is 45.
    int n = (ch_.octave - 1) * 12 + kSemitone[std::tolower(static_cast<unsigned char>(s_[i_])) - 'a'];
    ++i_;
    while (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '#' || s_[i_] == '-')) n += s_[i_++] == '-' ? -1 : 1;
    // Sharps ('+', '#') and flats ('-') are counted first; the column then points back at the note
    // letter.
    if (n < 0 || n > 95) {
      i_ = at;
      Fail("the note lies outside octaves 1..8");
    }
    return n;
  }
  // A note (or slide) of `units`, split into tied pieces when longer than one command holds.
  void Note(int n, double units) {
    // A dotted whole of 66150 units becomes n, 65535, then 'i', then n, 615: the pieces are tied.
    int32_t d = Advance(units);
    for (;;) {
      const int32_t part = std::min(d, kMaxDuration);
      Emit({n});
      Emit16(part);
      d -= part;
      if (d <= 0) break;
      Emit({'i'});
    }
  }
  void Rest(double units) {
    int32_t d = Advance(units);
    // Rest pieces follow one another with no tie byte between them.
    do {
      const int32_t part = std::min(d, kMaxDuration);
      Emit({'c'});
      Emit16(part);
      d -= part;
    } while (d > 0);
  }

  // Stops at the end of the line or, in a repeat, at a ']' that it leaves for the caller to
  // consume.
  void Sequence(bool inRepeat) {
    while (!AtEnd()) {
      const char c = Peek();
      const size_t at = i_;
      if (c == ']') {
        if (!inRepeat) Fail("']' without '['");
        return;
      }
      ++i_;
      switch (c) {
        case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': {
          --i_;
          const int from = NoteNumber();
          // Only a '/' directly after the note, with no space, makes a slide.
          if (i_ < s_.size() && s_[i_] == '/') {
            ++i_;
            if (Peek() < 'a' || Peek() > 'g') Fail("a slide needs the note it slides to");
            const int to = NoteNumber();
            const double units = Length();
            const int32_t d = Advance(units);
            // A slide is a single command, so unlike a note it cannot be split.
            if (d > kMaxDuration) Fail("a slide lasts at most 65535 units");
            Emit({'j', from, to});
            Emit16(d);
          } else {
            Note(from, Length());
          }
          break;
        }
        case 'r': Rest(Length()); break;
        case 'o': ch_.octave = static_cast<int>(Number(1, 8, "o")); break;
        case '>': if (++ch_.octave > 8) { i_ = at; Fail("octave above 8"); } break;
        case '<': if (--ch_.octave < 1) { i_ = at; Fail("octave below 1"); } break;
        // Sets the default length, dots included, for later notes and rests without a number; it
        // writes no bytes.
        case 'l': {
          ch_.length = kUnitsPerWhole / static_cast<double>(Number(1, 256, "l"));
          double add = ch_.length / 2;
          while (i_ < s_.size() && s_[i_] == '.') { ch_.length += add; add /= 2; ++i_; }
          break;
        }
        // Each of these commands writes one code byte followed by its checked numbers; negative
        // values are written as their low byte.
        case 't': Emit({'g'}); Emit16(static_cast<int32_t>(Number(1, 65535, "t"))); break;
        case 'v': Emit({'d', static_cast<int>(Number(0, 255, "v"))}); break;
        case 'q': Emit({'e', static_cast<int>(Number(0, 255, "q"))}); break;
        case 'k': Emit({'k', static_cast<int>(Number(0, 15, "k"))}); break;
        case '@': Emit({'f', static_cast<int>(Number(0, 111, "@"))}); break;
        case 'n': Emit({'n', static_cast<int>(Number(-128, 127, "n")) & 0xFF}); break;
        case 's': {
          const int sync = static_cast<int>(Number(-128, 127, "s"));
          if (Peek() != ',') Fail("s needs three numbers: sync,speed,depth");
          ++i_;
          const int speed = static_cast<int>(Number(-128, 127, "the vibrato speed"));
          if (Peek() != ',') Fail("s needs three numbers: sync,speed,depth");
          ++i_;
          const int depth = static_cast<int>(Number(-128, 127, "the vibrato depth"));
          Emit({'s', sync & 0xFF, speed & 0xFF, depth & 0xFF});
          break;
        }
        case '&': Emit({'i'}); break;
        case '!': Emit({'l'}); break;
        case '$': {
          if (inRepeat) { i_ = at; Fail("the loop point cannot lie inside a repeat"); }
          if (ch_.loopPoint >= 0) { i_ = at; Fail("a channel has one loop point"); }
          ch_.loopPoint = static_cast<int64_t>(ch_.bytes.size());
          ch_.timedAfterLoop = false;
          break;
        }
        case '[': {
          // The body is parsed once in place, then its bytes and time span are copied for the
          // remaining repeats.
          const size_t start = ch_.bytes.size();
          const double exactStart = ch_.exact;
          Sequence(true);
          if (Peek() != ']') { i_ = at; Fail("'[' without ']'"); }
          ++i_;
          const int64_t times = HasNumber() ? Number(1, kMaxRepeat, "a repeat count") : 2;
          const std::vector<uint8_t> body(ch_.bytes.begin() + static_cast<int64_t>(start), ch_.bytes.end());
          const double span = ch_.exact - exactStart;
          // Copies are byte for byte, so they keep the first pass's rounded durations, while exact
          // advances by the unrounded span each time.
          for (int64_t k = 1; k < times; ++k) {
            if (ch_.bytes.size() + body.size() > (1u << 24)) Fail("the channel grows beyond 16 MB");
            // Re-emit with the same rounding as the first pass would give at this time.
            ch_.bytes.insert(ch_.bytes.end(), body.begin(), body.end());
            ch_.exact += span;
          }
          break;
        }
        default:
          // Points the column at the unknown character itself.
          i_ = at;
          Fail(std::string("unknown command '") + s_[at] + "'");
      }
    }
  }

  const std::string& s_;
  size_t i_ = 0;
  int line_;
  TChannelText& ch_;
};

void Put32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

}  // namespace

// The channels live for the whole text, so a channel's lines continue one another in whatever
// order they are mixed with other channels.
TMusicTextResult CompileMusicText(const std::string& text) {
  TMusicTextResult result;
  std::array<TChannelText, kChannelsInFile> channels;
  try {
    int lineNo = 0;
    for (std::string line : SplitLines(text)) {
      ++lineNo;
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos) continue;
      const char name = line[first];
      if (name < 'A' || name > 'J' || first + 1 >= line.size() || line[first + 1] != ':')
        throw ECompile(lineNo, static_cast<int>(first) + 1, "a line starts with a channel A: .. J:");
      // Column numbers count from the start of the line: blank out the channel name.
      std::string body = line;
      // Blanking instead of cutting keeps column numbers equal to those of the original line.
      for (size_t k = 0; k <= first + 1; ++k) body[k] = ' ';
      TChannelText& ch = channels[static_cast<size_t>(name - 'A')];
      ch.used = true;
      TParser(body, lineNo, ch).Run();
    }
    // Header: the 32-bit value 1200 and the byte 10, then each channel's 32-bit byte length
    // followed by its bytes, all little-endian.
    result.cvn.clear();
    Put32(result.cvn, 1200);
    result.cvn.push_back(kChannelsInFile);
    for (TChannelText& ch : channels) {
      if (!ch.used) {
        Put32(result.cvn, 0);
        continue;
      }
      if (ch.loopPoint >= 0) {
        // Checked after every line is read, so the error carries the last line's number and column
        // 1.
        if (!ch.timedAfterLoop) throw ECompile(lineNo, 1, "a loop needs a note or rest after its loop point $");
        // Negative, counted from the 'h' byte back to the loop point: a loop point at byte 3 of a
        // 10-byte channel gives -7.
        const int64_t offset = ch.loopPoint - static_cast<int64_t>(ch.bytes.size());
        ch.bytes.push_back('h');
        for (int i = 0; i < 4; ++i) ch.bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(offset) >> (8 * i)));
      } else {
        ch.bytes.push_back(255);
      }
      Put32(result.cvn, static_cast<int32_t>(ch.bytes.size()));
      result.cvn.insert(result.cvn.end(), ch.bytes.begin(), ch.bytes.end());
    }
    result.ok = true;
  } catch (const ECompile& e) {
    // ok stays false and cvn is emptied, so only the message is kept.
    result.error = e.what();
    result.cvn.clear();
  }
  return result;
}

}  // namespace belno::sound
