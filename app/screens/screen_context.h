#pragma once

namespace veyra {

struct MediaAccess;
struct ProgramServices;
struct ServerAccess;
struct StoreAccess;
struct SystemServices;

// What a screen may use, handed to it when it is built: the only door to services and state. A
// screen reaches every service through one of these groups, never through a store or a
// process-wide instance. Each group is declared beside what builds it; a screen includes the
// groups it reads, so a change to one group rebuilds only its readers. Everything a group points
// to outlives every page.
//
// A new context has every group empty: each member unset, which counts as having nothing, but
// media addresses, which are built from the process's configuration. The root points the groups
// at the program's; a test points those it needs at its own.
struct ScreenContext
{
    ScreenContext();

    // The parts of the application store, each holding its state and running its own commands,
    // and the steps of the signed-in run.
    const StoreAccess *store;
    // The REST client, the stored sign-in and the push channel.
    const ServerAccess *server;
    // The page stack, the clock, the preferences and what the program keeps beside the store.
    const ProgramServices *program;
    // What the screens hand to the system and take from it.
    const SystemServices *system;
    // Server pictures and media addresses, and the files this device uploaded.
    const MediaAccess *media;
};

} // namespace veyra
