// Long work, run by the main loop a step at a time between events so that the keys stay
// live: a search, an export, the detail pane's counts, the sizes, a find in the viewer.
// A screen hands a job to the loop (Screen::takeJob) and the job works on that screen's
// state and shows its end there; the loop runs one job at a time (shell/job_runner.h).
#pragma once

#include <chrono>
#include <string>

// What a job is to the keys. A task is what a key asked for: it shows its progress, and Esc
// typed on its screen is the task's. Settling is what a screen works out by itself for
// what it shows (counts, sizes, line counts): Esc stays the screen's, and a task started
// meanwhile takes its place (the screen hands it over again later).
enum class JobKind { task, settling };

class Job {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Job() = default;
  virtual JobKind kind() const { return JobKind::task; }
  // Works until the job has ended, a point where its progress changed, or deadline has
  // passed, by as little as the job can (a long value is read in slices, never at once);
  // true once it has ended and shown its outcome on its screen (or, for a task that waits
  // for late input, once it has ended: finish shows the outcome).
  virtual bool step(Clock::time_point deadline) = 0;
  // A task whose outcome waits for the input already pending at its end: that input is read
  // first, so that an Esc typed as it ended (even one still in the terminal's escape delay)
  // is still the task's (cancel), and only then does finish show the outcome.
  virtual bool waitsForLateInput() const { return false; }
  // Shows the outcome of a task that waits for late input; called once, after its end.
  virtual void finish() {}
  // The progress to show while it runs: "<doing>... N entries <done>"; empty for none.
  virtual std::string progress() const { return {}; }
  // Esc, or another task taking its place: a job that can stop shows that it stopped and
  // returns true (it is dropped); one that cannot (an export) returns false and runs on.
  virtual bool cancel() { return true; }
};

// A screen's settling work as a job: slices of its pending work until it has none.
template <class Worker>
class SettlingJob final : public Job {
 public:
  explicit SettlingJob(Worker& worker) : worker_(worker) {}
  JobKind kind() const override { return JobKind::settling; }
  bool step(Clock::time_point deadline) override {
    worker_.doPendingWork(deadline);
    return !worker_.hasPendingWork();
  }

 private:
  Worker& worker_;
};
