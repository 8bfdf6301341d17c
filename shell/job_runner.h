// The main loop's one running job and the screen it belongs to: tasks take each other's
// place, settling work runs when nothing else does, and the job's progress is drawn at a
// steady pace only, so that a quick job never flashes a message.
#pragma once

#include <chrono>
#include <memory>

#include "shell/job.h"
#include "shell/screen.h"
#include "term/terminal.h"

class JobRunner {
 public:
  using Clock = std::chrono::steady_clock;

  // How long one step of a job runs before the loop looks for input, and how long settling
  // work goes on before the screen is drawn again.
  static constexpr std::chrono::microseconds stepTime{500};
  static constexpr std::chrono::milliseconds settlingSlice{20};

  explicit JobRunner(std::chrono::nanoseconds progressInterval = std::chrono::milliseconds(100))
      : progressInterval_(progressInterval) {}

  // Runs job for owner from now on. A task takes the place of the job running: a settling
  // one is dropped, a task is cancelled (one that cannot stop runs to its end first, the new
  // task waiting behind it). A settling job takes the place of another settling one only.
  void start(std::unique_ptr<Job> job, Screen& owner);
  bool running() const { return job_ != nullptr; }
  // The running job is a task (which Esc stops).
  bool runsTask() const { return job_ && job_->kind() == JobKind::task; }
  // Steps of the running job until it ends, input waits on t, or the screen is due to be
  // drawn; true when it is: the job ended, a slice of settling work is done, or a task's
  // progress interval has passed since it started or was last drawn (its progress then
  // handed to its screen, Screen::showProgress). A task that waits for late input and ends
  // while input is pending stays the running job, ended, until the loop has read that input
  // and calls run again (which finishes it).
  bool run(term::Terminal& t);
  // Before a draw for another reason (a key typed meanwhile): a task's progress is handed
  // to its screen once the interval has passed; true when it was.
  bool showDueProgress();
  // An event typed while shown is on screen: an Esc while a task of that screen runs is the
  // task's (it is cancelled, or goes on when it cannot stop); true when it was taken.
  bool takeEsc(const term::Event& event, const Screen& shown);
  // The loop ends: every job stops, and one that cannot stop (an export) is run to its end
  // first, so that leaving never drops it half-way.
  void stopAll();
  // owner is going away: its jobs are dropped unfinished.
  void forget(const Screen& owner);
  void setProgressInterval(std::chrono::nanoseconds interval) { progressInterval_ = interval; }

 private:
  // The running job has ended: its outcome shown (Job::finish), the waiting task, if any,
  // becomes the running job.
  void endJob();
  // The waiting task, if any, becomes the running job.
  void next();

  std::unique_ptr<Job> job_;
  Screen* owner_ = nullptr;
  bool ended_ = false;            // job_ has ended and waits for the input pending at its end
  std::unique_ptr<Job> waiting_;  // a task behind one that cannot stop
  Screen* waitingOwner_ = nullptr;
  std::chrono::nanoseconds progressInterval_;
  Clock::time_point shown_{};  // the job's start, or its progress last drawn
};
