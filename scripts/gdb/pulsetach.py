# Host commands for the pulsetach firmware, for gdb with Python (gdb-multiarch on Debian).
#
#   (gdb) source scripts/gdb/pulsetach.py
#   (gdb) pulsetach-state                 record flag t, fill level o, latest rate y
#   (gdb) pulsetach-export FILE.csv [N]   the samples i[1..o] (or i[1..N]) as CSV
#   (gdb) pulsetach-pwm VALUE             write the PWM compare value z
#
# The commands find the variables by name in the symbols of the file gdb has loaded, so they work
# the same against the virtual board and against a probe's server on a real board. Like every
# memory access from gdb in its usual all-stop mode, they need the core halted: interrupt it
# (Ctrl-C) or stop it at a breakpoint, run the command, then continue. The firmware keeps its
# state while halted, so nothing is lost.
#
# Every command needs a live target: with only the ELF file loaded, gdb would read the file's
# initial values (zeros) and show them as if they were the board's.

import gdb

RECORD_RUNNING = 1  # t: 1 while a record runs, anything else is idle
PWM_PERIOD_TICKS = 48000  # timer 0 period; a compare value at or above it never matches
COMPARE_MASK = 0xFFFF  # the firmware copies the low 16 bits of z into the compare register
CSV_HEADER = "index,rate"

# The types the firmware gives its variables, for an image loaded without debug information.
FALLBACK_TYPES = {
    "t": "unsigned char",
    "o": "unsigned int",
    "y": "float",
    "z": "unsigned long",
    "i": "float",
}
FALLBACK_RECORD_LENGTH = 6000


class HostVariable:
    """One of the firmware's host variables: its address and type, found by symbol name.

    Global symbols are looked up explicitly, so a local variable with the same name in the frame
    where the core happens to be halted cannot shadow them."""

    def __init__(self, name):
        self.name = name
        symbol = gdb.lookup_global_symbol(name)
        if symbol is not None and symbol.is_variable:
            self.type = symbol.type.strip_typedefs()
            self.address = int(symbol.value().address)
            return
        # Without debug information only the linker's symbol is there; the types are the data
        # model's, and with no debug information there are no locals to shadow the name either.
        try:
            self.address = int(gdb.parse_and_eval("(unsigned long) &%s" % name))
        except gdb.error:
            raise gdb.GdbError(
                "no symbol '%s' in the loaded file: load the pulsetach image first "
                "(file pulsetach.elf)" % name
            ) from None
        element = gdb.lookup_type(FALLBACK_TYPES[name])
        self.type = element.array(FALLBACK_RECORD_LENGTH - 1) if name == "i" else element

    def pointer_type(self):
        return self.type.pointer()

    def read(self):
        """The current value, with one read of the variable from the target."""
        return self._value_at(self.address, self.type)

    def write(self, value):
        # An assignment through the address and the variable's own type: gdb writes the right
        # width in the target's byte order, and no local of the same name gets in the way.
        try:
            gdb.parse_and_eval("*(%s) %d = %d" % (self.pointer_type(), self.address, value))
        except gdb.error as error:
            raise gdb.GdbError("cannot write %s: %s" % (self.name, error)) from None

    def _value_at(self, address, value_type):
        try:
            memory = gdb.selected_inferior().read_memory(address, value_type.sizeof)
        except gdb.error as error:
            raise gdb.GdbError("cannot read %s: %s" % (self.name, error)) from None
        return gdb.Value(memory.tobytes(), value_type)


def require_live_target(command):
    """Refuses the command unless gdb is connected to a running program (a board or a probe's
    server); before anything is read or written."""
    if gdb.selected_inferior().pid == 0:
        raise gdb.GdbError(
            "%s needs a live target: connect to the board or a probe's server first "
            "(target remote HOST:PORT); the ELF file alone holds no run's values" % command
        )


def read_record(count):
    """Samples i[1..count] in one memory read of the block, as Python floats."""
    record = HostVariable("i")
    element = record.type.target().strip_typedefs()
    length = record.type.range()[1] + 1
    if count > length - 1:
        raise gdb.GdbError("i holds samples 1 to %d only" % (length - 1))
    if count == 0:
        return []
    block_type = element.array(count - 1)
    block = record._value_at(record.address + element.sizeof, block_type)
    return [float(block[k]) for k in range(count)]


def format_rate(rate):
    """A decimal that reads back to the same value. Every rate the firmware computes is a multiple
    of 1/128, and for those this is the exact value (14.6484375, 7324.21875)."""
    return repr(rate)


def record_state_text():
    t = int(HostVariable("t").read())
    o = int(HostVariable("o").read())
    y = float(HostVariable("y").read())
    state = "recording" if t == RECORD_RUNNING else "idle"
    return "t = %d (%s)\no = %d\ny = %s\n" % (t, state, o, format_rate(y))


class StateCommand(gdb.Command):
    """Show the record state: the record flag t, the fill level o and the latest rate y.

Usage: pulsetach-state
The core must be halted (interrupt it with Ctrl-C, or stop at a breakpoint)."""

    def __init__(self):
        super().__init__("pulsetach-state", gdb.COMMAND_DATA)

    def invoke(self, argument, from_tty):
        if argument.strip():
            raise gdb.GdbError("pulsetach-state takes no arguments")
        require_live_target("pulsetach-state")
        gdb.write(record_state_text())


class ExportCommand(gdb.Command):
    """Export the recorded samples to a CSV file.

Usage: pulsetach-export FILE.csv [COUNT]
Writes the header "index,rate" and one line per sample k = 1..o: the index k and the rate i[k]
(edges per minute divided by 4096, as the firmware computes it) as a decimal that reads back to
the same value; for every rate the firmware computes, that is its exact value. With COUNT, exports i[1..COUNT] instead of i[1..o], for example
5999 for a full record that has ended (o is 0 again then). The whole block is fetched in one
memory read. The core must be halted."""

    def __init__(self):
        super().__init__("pulsetach-export", gdb.COMMAND_DATA, gdb.COMPLETE_FILENAME)

    def invoke(self, argument, from_tty):
        words = gdb.string_to_argv(argument)
        if len(words) not in (1, 2):
            raise gdb.GdbError("usage: pulsetach-export FILE.csv [COUNT]")
        require_live_target("pulsetach-export")
        path = words[0]
        if len(words) == 2:
            count = parse_count(words[1])
        else:
            count = int(HostVariable("o").read())
            capacity = HostVariable("i").type.range()[1]
            if count > capacity:
                # The host may write o; the buffer never holds more than its capacity.
                gdb.write("o = %d is past the buffer; exporting i[1..%d]\n" % (count, capacity))
                count = capacity
        rates = read_record(count)
        try:
            with open(path, "w", encoding="ascii", newline="\n") as out:
                out.write(CSV_HEADER + "\n")
                for k, rate in enumerate(rates, start=1):
                    out.write("%d,%s\n" % (k, format_rate(rate)))
        except OSError as error:
            raise gdb.GdbError("cannot write %s: %s" % (path, error.strerror)) from None
        gdb.write("%d samples written to %s\n" % (len(rates), path))


def parse_count(text):
    try:
        count = int(text, 0)
    except ValueError:
        raise gdb.GdbError("COUNT must be a whole number, not '%s'" % text) from None
    if count < 0:
        raise gdb.GdbError("COUNT must not be negative")
    return count


class PwmCommand(gdb.Command):
    """Set the PWM compare value z.

Usage: pulsetach-pwm VALUE
VALUE is a whole number from 0 to 4294967295 (z is 32 bits). The firmware copies its low 16 bits
into the compare register at the end of every 2 ms period, so the duty changes from the next
period on; a compare value of 48000 or more never matches and the output stays high. The core
must be halted; continue it to let the firmware take the value."""

    def __init__(self):
        super().__init__("pulsetach-pwm", gdb.COMMAND_DATA)

    def invoke(self, argument, from_tty):
        words = gdb.string_to_argv(argument)
        if len(words) != 1:
            raise gdb.GdbError("usage: pulsetach-pwm VALUE")
        require_live_target("pulsetach-pwm")
        z = HostVariable("z")
        limit = (1 << (8 * z.type.sizeof)) - 1
        try:
            value = int(words[0], 0)
        except ValueError:
            raise gdb.GdbError("VALUE must be a whole number, not '%s'" % words[0]) from None
        if not 0 <= value <= limit:
            raise gdb.GdbError("VALUE must be from 0 to %d" % limit)
        z.write(value)
        compare = value & COMPARE_MASK
        if compare >= PWM_PERIOD_TICKS:
            effect = "never matches the counter: the output stays high"
        else:
            effect = "duty %.2f%% of the %d-tick period" % (
                100.0 * compare / PWM_PERIOD_TICKS,
                PWM_PERIOD_TICKS,
            )
        gdb.write("z = %d: compare value %d, %s\n" % (int(z.read()), compare, effect))


StateCommand()
ExportCommand()
PwmCommand()
