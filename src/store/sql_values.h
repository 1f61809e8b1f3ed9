#pragma once
// What the station's statements and the store's readers share: values bound
// to a statement and read back, and an existing store opened.

#include "store/sql_link.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

namespace orvane::store {

inline QVariant V(const std::string& text) {
    return QString::fromStdString(text);
}

inline QVariant V(std::uint64_t number) {
    return static_cast<qlonglong>(number);
}

inline std::string S(const QVariant& value) {
    return value.toString().toStdString();
}

// Connects and checks the schema is there in a version this program knows.
bool Open_Existing(Sql_Link& link, std::string& error);

} // namespace orvane::store
