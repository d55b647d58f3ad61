/*
 * Builds Wording pairs from Qt's catalogues and lets WordedError carry both texts, what() holding
 * the shown text as UTF-8 and source_ the untranslated one.
 */
#include "common/wording.h"

#include <QCoreApplication>

namespace nocturo {

// The shown text comes from the catalogue for context, and the source is sourceText itself read as
// UTF-8; with no translation loaded the two are equal.
Wording Wording::translate(const char* context, const char* sourceText) {
    return Wording(QCoreApplication::translate(context, sourceText), QString::fromUtf8(sourceText));
}

WordedError::WordedError(const Wording& message)
    : std::runtime_error(message.shown().toStdString()), source_(message.source()) {}

WordedError::WordedError(const std::string& text) : std::runtime_error(text), source_(QString::fromStdString(text)) {}

WordedError::WordedError(const char* text) : std::runtime_error(text), source_(QString::fromUtf8(text)) {}

// Rebuilds the pair by decoding what() back from UTF-8 and pairing it with the kept source text.
Wording WordedError::wording() const { return Wording(QString::fromUtf8(what()), source_); }

}  // namespace nocturo
