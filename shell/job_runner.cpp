#include "shell/job_runner.h"

void JobRunner::start(std::unique_ptr<Job> job, Screen& owner) {
  if (!job) return;
  if (job->kind() == JobKind::settling) {
    if (runsTask()) return;  // the screen hands it over again once the task is done
  } else {
    // A task that has ended shows its outcome before another takes its place.
    if (ended_) endJob();
    if (runsTask() && !job_->cancel()) {
      waiting_ = std::move(job);
      waitingOwner_ = &owner;
      return;
    }
  }
  job_ = std::move(job);
  owner_ = &owner;
  shown_ = Clock::now();
}

void JobRunner::endJob() {
  job_->finish();
  next();
}

void JobRunner::next() {
  ended_ = false;
  job_ = std::move(waiting_);
  owner_ = job_ ? waitingOwner_ : nullptr;
  waitingOwner_ = nullptr;
  shown_ = Clock::now();
}

bool JobRunner::run(term::Terminal& t) {
  if (!job_) return false;
  if (ended_) {  // the input pending at its end is read
    endJob();
    return true;
  }
  const bool settling = job_->kind() == JobKind::settling;
  const Clock::time_point due =
      settling ? Clock::now() + settlingSlice : shown_ + progressInterval_;
  do {
    if (job_->step(Clock::now() + stepTime)) {
      // Input that came as it ended (a lone Esc is decided here) is read before its outcome.
      if (!settling && job_->waitsForLateInput() && t.eventPending()) {
        ended_ = true;
        return false;
      }
      endJob();
      return true;
    }
  } while (Clock::now() < due && !t.eventPending());
  if (settling) return true;
  return showDueProgress();  // else the input first
}

bool JobRunner::showDueProgress() {
  if (!runsTask() || ended_) return false;
  const Clock::time_point now = Clock::now();
  if (now - shown_ < progressInterval_) return false;
  shown_ = now;
  if (std::string text = job_->progress(); !text.empty()) owner_->showProgress(text);
  return true;
}

bool JobRunner::takeEsc(const term::Event& event, const Screen& shown) {
  if (event.type != term::EventType::key || event.key != term::keyEsc || event.mod) return false;
  if (!runsTask() || owner_ != &shown) return false;
  if (job_->cancel()) next();
  return true;
}

void JobRunner::forget(const Screen& owner) {
  if (waitingOwner_ == &owner) {
    waiting_.reset();
    waitingOwner_ = nullptr;
  }
  if (owner_ == &owner) next();
}

void JobRunner::stopAll() {
  while (job_) {
    if (job_->cancel())
      next();
    else if (ended_ || job_->step(Clock::time_point::max()))
      endJob();
  }
}
