// The readable text of an exception, for a message box or a one-line reason on stderr.
#pragma once

#include "common/wording.h"

#include <QString>

#include <exception>

namespace nocturo {

// The conversion error's own message, a memory shortage, any std::exception's what() (UTF-8),
// or an unknown-error text, in the interface language.
QString exceptionText(std::exception_ptr error);
// The same with its source text beside it, for outputs that programs read (a summary's error column).
Wording exceptionWording(std::exception_ptr error);

// The system's text for an errno value ("No space left on device"), safe on any thread.
QString systemErrorText(int errorNumber);

}  // namespace nocturo
