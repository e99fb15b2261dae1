/*
 * Turns what a callback throws into text for its caller.
 */
#include "error.h"

#include "translation.h"

#include <exception>

namespace qf {

QString failureOf(const std::function<void()> &body)
{
    try {
        body();
        // Error must be caught before its base std::exception, or its QString message would be
        // bypassed.
        return {};
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return qf::tr("unit1.sunknownfailure", "an unexpected error");
    }
}

} // namespace qf
