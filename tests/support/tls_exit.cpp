#include <openssl/crypto.h>

namespace {

// Qt's network threads can still be running their thread-exit handlers, which free OpenSSL's
// per-thread state, when the process exits; OpenSSL's own exit-time cleanup then frees the same
// state a second time. Under the sanitizers that double free is reported from the network thread
// while the main thread runs the leak check, and the two deadlock. The operating system takes the
// state back at exit; the first initialisation decides whether the cleanup is registered, so this
// runs before any test code.
[[maybe_unused]] const bool g_noTlsCleanupAtExit
    = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace
