#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>

namespace varrowen {

// The children of this process that are not reaped yet, and the sweep of the orphans they
// leave.
//
// A pid leaves live_children() in the same step, under the lock, as it is reaped, so a pid in
// it always still belongs to our child (at worst a zombie) and can never have been reused.
//
// Every child of this process is made (fork) and reaped under child_registry_mutex(): by
// ChildProcess::spawn, by ChildProcess's reap, by the sweep of adopted children, and nowhere
// else (the program never ignores SIGCHLD, which would reap them behind our back). So while
// the lock is held, a process that /proc names our child stays our child, unreaped, and its pid
// cannot go to another process: a signal sent to it before the lock is let go reaches no
// stranger. What is read of /proc without the lock may be out of date by the time the lock is
// taken, and is looked at again under it before anything is done.
std::mutex& child_registry_mutex();
// Read and changed with child_registry_mutex() held.
std::set<pid_t>& live_children();

// SIGKILL for the process group `pid` leads, and for `pid` itself: the group may not exist yet
// if the child has not reached setpgid.
void kill_group(pid_t pid) noexcept;

// Kills and reaps every adopted child (a child of this process that ChildProcess did not start:
// a descendant of a child, orphaned when its parent ended, that came to this process as its
// subreaper), again and again, since each one that dies hands its own children on to us, until
// none is left. Processes that do not die even of SIGKILL (stuck in the kernel) are left to a
// later sweep after ten seconds. Called without the lock.
void sweep_adopted_children() noexcept;

// Kills the process group of every child started by ChildProcess that has not been reaped yet,
// and every orphan adopted from them. Meant for the moment the program ends; each owner still
// reaps its own child.
void kill_all_child_processes() noexcept;

// Whether every child of this process has ended: those started by ChildProcess and the orphans
// adopted from them, and so every process they started. A zombie has ended: it runs and writes
// no more. Read from /proc without the registry's lock, which a worker abandoned by the ending
// program may hold; false when /proc cannot be read.
bool every_child_process_ended() noexcept;

}  // namespace varrowen
