#pragma once

#include "platform/base/Exception.h"

#include <QString>

namespace vorta::test {

// The message of the vorta::Exception a call throws; empty when it throws none.
template<typename F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

} // namespace vorta::test
