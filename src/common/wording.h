// A message in the interface language together with its Japanese source text. A message reaches
// people (stderr, a message box) and, through a summary's error column or `exif --json`, programs:
// people read it in their language, programs keep reading the source whatever the locale.
#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace nocturo {

class Wording {
public:
    Wording() = default;
    // A text that no catalogue translates (a library's own message, a file name): the same in both.
    explicit Wording(const QString& same) : shown_(same), source_(same) {}
    Wording(const QString& shown, const QString& source) : shown_(shown), source_(source) {}

    // The source text and its translation in `context` (lupdate reads these calls as it reads
    // QCoreApplication::translate).
    static Wording translate(const char* context, const char* sourceText);

    // QString::arg on both texts.
    template <typename... Args>
    Wording arg(const Args&... args) const {
        return Wording(shown_.arg(args...), source_.arg(args...));
    }
    // A nested message goes into each text in that text's language.
    Wording arg(const Wording& inner) const { return Wording(shown_.arg(inner.shown_), source_.arg(inner.source_)); }
    Wording operator+(const Wording& tail) const { return Wording(shown_ + tail.shown_, source_ + tail.source_); }

    const QString& shown() const { return shown_; }
    const QString& source() const { return source_; }

private:
    QString shown_;
    QString source_;
};

// An error whose what() is the shown message (UTF-8) and which keeps the source text for outputs
// that programs read.
class WordedError : public std::runtime_error {
public:
    explicit WordedError(const Wording& message);
    // A text without translation (what() and the source alike).
    explicit WordedError(const std::string& text);
    explicit WordedError(const char* text);
    const QString& sourceText() const { return source_; }
    Wording wording() const;

private:
    QString source_;
};

}  // namespace nocturo
