// Reading and writing the files of an engine test; a file that cannot be opened fails the test.
#pragma once

#include "support/read_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline QByteArray readAll(const QString& path) {
    bool opened = false;
    QByteArray bytes = readFile(path, &opened);
    EXPECT_TRUE(opened) << path.toStdString();
    return bytes;
}

// Writes bytes to dir/name and returns the path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
    return path;
}
