#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/unique_fd.h"
#include "engine/attempt_failed.h"

namespace varrowen {

// Our side of a browser's remote-debugging pipe: commands as JSON messages each ended by a NUL
// byte written to one descriptor, answers and events read the same way from the other. Every
// wait ends at its deadline, however many messages come meanwhile or are already read, and
// every message is bounded by kMaxMessageBytes.
class DevToolsPipe {
 public:
  using Clock = std::chrono::steady_clock;
  // The largest message taken; an answer beyond it breaks the conversation. A chunk of a
  // stream read is far smaller.
  static constexpr std::size_t kMaxMessageBytes = 64u << 20;

  DevToolsPipe(UniqueFd to_browser, UniqueFd from_browser);

  // Sends `method` with `params` (to the target attached as `session`, or the browser itself
  // when empty) and waits until `deadline` for its answer, keeping the events that come
  // meanwhile. Gives the answer's "result". Throws DevToolsRefused for an error answer,
  // DevToolsBroken otherwise (a failure of the pipe itself too).
  nlohmann::json call(const std::string& method, const nlohmann::json& params,
                      const std::string& session, Clock::time_point deadline);

  // The same, but gives nothing once `until` passes without the answer, and the conversation
  // goes on: the answer is dropped when it comes later.
  std::optional<nlohmann::json> call_until(const std::string& method, const nlohmann::json& params,
                                           const std::string& session, Clock::time_point until);

  // Waits until `deadline` for the event `method` from `session` whose params `wanted` accepts,
  // taking it and every event before it out of the kept ones. Gives its params. Throws
  // DevToolsBroken, or DevToolsRefused when the session's page crashes meanwhile.
  nlohmann::json wait_for_event(const std::string& method, const std::string& session,
                                const std::function<bool(const nlohmann::json&)>& wanted,
                                Clock::time_point deadline);

  // The same, but gives nothing once `until` passes without such an event, and the conversation
  // goes on.
  std::optional<nlohmann::json> wait_for_event_until(
      const std::string& method, const std::string& session,
      const std::function<bool(const nlohmann::json&)>& wanted, Clock::time_point until);

  // Sends `method` without waiting for its answer, which is dropped when it comes.
  void post(const std::string& method, const nlohmann::json& params, const std::string& session,
            Clock::time_point deadline);

  // While `session` is named here, every wait of the pipe asks the browser for a frame of that
  // tab each kFramePeriod (HeadlessExperimental.beginFrame, nothing drawn), one at a time: a
  // tab whose frames are ours to give gets none otherwise, and no animation frame callback,
  // scroll event or observer of its page runs. Empty: no frames. A frame the browser refuses
  // ends the giving.
  void give_frames(std::string session) noexcept;
  static constexpr std::chrono::milliseconds kFramePeriod{16};

  // Forgets the kept events of `session`, e.g. once its target is closed.
  void drop_events(const std::string& session);

  // Shown every event as it arrives, before it is kept; an event it returns true for is taken
  // by it and not kept. It may post() but not call(); what it throws ends the call() or wait
  // that read the event, and reaches its caller.
  std::function<bool(const nlohmann::json& event)> event_hook;

  // Run about every 100 ms while the pipe waits for the browser (e.g. to watch its memory and
  // processor time); what it throws ends the wait and reaches the caller. It must throw no
  // std::system_error, which is taken for a failure of the pipe itself.
  std::function<void()> while_waiting;

 private:
  long long send(const std::string& method, const nlohmann::json& params,
                 const std::string& session, Clock::time_point deadline);
  void write_all(const std::string& message, Clock::time_point deadline);
  // Nothing once `until` passes with no whole message come.
  std::optional<nlohmann::json> receive_until(Clock::time_point until);
  void keep_event(nlohmann::json event);
  // Asks for the next frame when one is due; gives when the one after is due.
  std::optional<Clock::time_point> frame_due(Clock::time_point until);

  UniqueFd to_browser_;
  UniqueFd from_browser_;
  long long next_id_ = 1;
  std::string received_;     // read and not yet taken as a message
  std::size_t scanned_ = 0;  // bytes of received_ known to hold no NUL
  std::deque<nlohmann::json> events_;
  std::string frames_for_;     // the session given frames; empty for none
  long long frame_asked_ = 0;  // the id of the frame asked for and not yet answered
  Clock::time_point next_frame_;
};

}  // namespace varrowen
