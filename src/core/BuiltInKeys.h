// Passwords and keys that stored formats fix, kept as settings with the
// formats' values as defaults. They protect nothing: the values are the same in
// every copy of the program, so anyone can undo what they scramble or encrypt.
#pragma once

#include <QString>

enum class TBuiltInKey {
    PhraseFilePassword,  // every phrase-file archive entry, node copies, stored file passwords
    ComputerIdSalt,      // joined with the drive serial into the key of computer-bound settings
    OldArchivePassword,  // the main entry of the older phrase archives (".qdw"), read by the import only
};

namespace vdk {

// The current value: the setting when one was made, else the default.
QString BuiltInKey(TBuiltInKey key);
QString DefaultBuiltInKey(TBuiltInKey key);
// Overrides a key for this process; an empty value restores the default. Thread-safe.
void SetBuiltInKey(TBuiltInKey key, const QString& value);

} // namespace vdk
