#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/page_engines.h"
#include "process/spawn_thread.h"
#include "web/trusted_authorities.h"

namespace varrowen {

// Page engines made in place: PageEngines neither copies nor moves.
struct EnginesInPlace {
  EnginesInPlace(const EngineSetup& settings, const TrustedAuthorities& trust)
      : engines(PageEngines::trusting(settings, trust)) {}
  PageEngines engines;
};

// The page engines the window keeps between its commands, so that the browser started for one
// command's page serves the next command's pages: lent to one command at a time, and let go
// (the browser killed, its profile removed) once `idle` has passed without a command holding
// them, and at close(). The browser is started on a thread of this object's, since a child
// dies with the thread that started it and each command runs on a thread of its own.
//
// The settings and authorities given must outlive this, and this every loan.
class KeptEngines {
 public:
  using Clock = std::chrono::steady_clock;

  KeptEngines(const EngineSetup& settings, const TrustedAuthorities& trust,
              std::chrono::seconds idle);
  // close(), and the threads ended.
  ~KeptEngines();
  KeptEngines(const KeptEngines&) = delete;
  KeptEngines& operator=(const KeptEngines&) = delete;

  // The engines, lent to one command until this goes away.
  class Loan {
   public:
    Loan(Loan&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Loan& operator=(Loan&&) = delete;
    ~Loan() {
      if (owner_) owner_->give_back();
    }
    PageEngines& engines() const { return owner_->engines_->engines; }

   private:
    friend KeptEngines;
    explicit Loan(KeptEngines& owner) : owner_(&owner) {}
    KeptEngines* owner_;
  };

  // The kept engines (made when none are kept), or nothing while another command holds them
  // or once closed: the command then has engines of its own.
  std::optional<Loan> lend();

  // Lets the engines go now, or as soon as the command holding them gives them back, and
  // keeps none from now on. Waits only for the browser to be killed.
  void close() noexcept;

  // The browser kept now, waiting for the next command; -1 when none is, or the engines are
  // lent (for tests).
  pid_t browser_pid();

 private:
  void give_back() noexcept;
  // Lets the engines go once they have been idle for `idle_`.
  void watch_idle() noexcept;

  SpawnThread spawner_;  // last to go: what it started dies with it
  EngineSetup settings_;
  const TrustedAuthorities& trust_;
  const std::chrono::seconds idle_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<EnginesInPlace> engines_;  // left alone by this while lent
  bool lent_ = false;
  bool closed_ = false;
  bool ending_ = false;  // the idle watch is to end
  Clock::time_point given_back_;
  std::thread idle_watch_;  // last: started once the rest is made
};

}  // namespace varrowen
