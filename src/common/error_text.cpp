/*
 * Turns a captured exception or a system error number into text for the user, classifying the
 * exception by rethrowing it and catching it by type.
 */
#include "common/error_text.h"

#include "common/int_parse.h"

#include <cstring>
#include <new>

namespace nocturo {

Wording exceptionWording(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const WordedError& e) {
        return e.wording();
    } catch (const std::bad_alloc&) {
        return Wording::translate("nocturo::errors", "メモリが足りません (out of memory)");
    } catch (const std::exception& e) {
        return Wording(QString::fromUtf8(e.what()));
    } catch (...) {
        return Wording::translate("nocturo::errors", "不明なエラーです (unknown error)");
    }
}

QString exceptionText(std::exception_ptr error) { return exceptionWording(error).shown(); }

// strerror_r: files are opened and written on several threads at once in a batch.
QString systemErrorText(int errorNumber) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

}  // namespace nocturo
