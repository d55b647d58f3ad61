// The one file reader of the tests (engine and window tests alike): the whole file, or an empty
// array when it cannot be opened, with `opened` telling the two apart for a caller that asks.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray readFile(const QString& path, bool* opened = nullptr) {
    QFile f(path);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (opened) *opened = ok;
    return ok ? f.readAll() : QByteArray();
}
