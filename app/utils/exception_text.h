#pragma once

#include <QString>

#include <exception>

namespace veyra {

// The text of a caught failure as it is shown, logged or reported: what() read as UTF-8, or
// "unknown error" for something thrown that is no std::exception (or for no failure at all).
QString exceptionText(const std::exception &error);
QString exceptionText(std::exception_ptr error);
// What the user reads when a request did not reach the server or its answer was lost.
QString networkErrorText(const std::exception &error);

} // namespace veyra
