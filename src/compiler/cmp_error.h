// Compile errors.
#pragma once

#include <stdexcept>
#include <string>

namespace belno {

struct TContext;

// A compile error: its text is the compiled class's name, ":" and the message. The
// compile step reports it at the context's CurrentPos.
class ECmpError : public std::runtime_error {
 public:
  ECmpError(const std::string& message, const TContext& ctx);
};

}  // namespace belno
