#pragma once

namespace pv {

// The wall clock, so that tests can step time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC, with the fraction.
  virtual double now() const = 0;
};

// The system's wall clock.
class SystemClock final : public Clock {
 public:
  double now() const override;
};

}  // namespace pv
