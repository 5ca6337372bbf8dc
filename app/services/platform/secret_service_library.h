#pragma once

#include <QByteArray>
#include <QString>

// What the Secret Service library exports: the keyring client lives in a library of its own, loaded
// when the first secret is sealed or opened, so it stays out of the program's start.
namespace veyra {

// Answers the data protection key kept in the keyring, created and stored there on first use; or
// false with the reason in error. Blocks on D-Bus round trips: called on a worker thread.
using FetchOrCreateKeyFunction = bool (*)(QByteArray *key, QString *error);

inline constexpr char kFetchOrCreateKeySymbol[] = "veyraFetchOrCreateKey";

// The size of the key in bytes (AES-256).
inline constexpr int kDataProtectionKeySize = 32;

} // namespace veyra
