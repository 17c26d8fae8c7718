// The pins of a JTAG port as a probe drives them: what the remote_bitbang protocol moves.
#pragma once

namespace jtag {

class JtagPins {
  public:
    virtual ~JtagPins() = default;

    // Sets TCK, TMS and TDI together; the port acts on TCK's edges.
    virtual void drive(bool tck, bool tms, bool tdi) = 0;

    // Samples TDO.
    virtual bool tdo() = 0;

    // Sets the two reset lines; true is asserted (the lines are active low on a connector).
    virtual void reset(bool trst, bool srst) = 0;
};

// The target's system reset, as a JTAG port's SRST line reaches it.
class SystemResetLine {
  public:
    virtual ~SystemResetLine() = default;

    // Called when SRST changes; true while it is asserted.
    virtual void setSystemReset(bool asserted) = 0;
};

}  // namespace jtag
