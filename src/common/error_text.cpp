#include "common/error_text.h"

#include "common/int_parse.h"

#include <cstring>
#include <new>

namespace nocturo {

QString exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConversionError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("メモリが足りません (out of memory)");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("不明なエラーです (unknown error)");
    }
}

// strerror_r: files are opened and written on several threads at once in a batch.
QString systemErrorText(int errorNumber) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

}  // namespace nocturo
