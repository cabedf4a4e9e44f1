#pragma once

// One running client per user: a second start hands over to the running one, whose window comes
// to the front, and ends. The claim is the platform's (one file per backend: the session bus's
// unique-application mechanism on Linux, a per-user named object on Windows); the names it goes
// by are made here.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zarvo::shell::instance {

// What a start found.
enum class Start {
  kFirst,       // this process is the user's one instance (or the system offers no way to tell)
  kHandedOver,  // another instance of the user runs and has been asked to come to the front
};

// Brings the running instance's window to the front, restored if minimised; false when it has no
// window (yet, or any more). On the main thread.
using BringForward = std::function<bool()>;

// How long a start waits for an instance that holds the claim but does not come forward: one that
// is still making its window, or one that is ending. After that the start gives up quietly rather
// than open a second client on the same profile.
inline constexpr std::chrono::seconds kHandOverWait{10};

// Claims the user's one instance of the application. When another instance holds the claim, it is
// asked to bring its window forward and kHandedOver comes back once it has; an instance that
// ends instead leaves the claim to this one. `bring_forward` is what this process does when a
// later start asks. On the main thread, once the window system is open.
[[nodiscard]] Start claim(std::string_view identifier, BringForward bring_forward);

// Lets the claim go while the process still runs: before it hands over to an installer, whose
// start of the new version must not find the ending process to hand over to. On the main thread.
void release();

// Takes the claim back after release(), when the process runs on after all; a start that has
// claimed it in the meantime keeps it. On the main thread.
void reclaim();

// The application id on the session bus for an identifier: its labels as they are, except that a
// label beginning with a digit gets a leading "_" and a "-" becomes "_", as bus names and object
// paths want them.
[[nodiscard]] std::string bus_application_id(std::string_view identifier);

// The object path of an application id on the session bus: "/" and its labels joined by "/".
[[nodiscard]] std::string bus_object_path(std::string_view application_id);

}  // namespace zarvo::shell::instance
