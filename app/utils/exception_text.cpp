/*
 * Turns a caught failure into text: what() read as UTF-8, or else a fixed fallback.
 */
#include "utils/exception_text.h"

namespace veyra {

QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString exceptionText(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        // Rethrowing is the only way to learn what type an exception_ptr holds.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString networkErrorText(const std::exception &error)
{
    return QStringLiteral("网络错误：") + exceptionText(error);
}

} // namespace veyra
