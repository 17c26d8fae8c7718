#pragma once

// True when the environment variable of the same name exists, whatever its value. main sets it
// once, before anything reads it; while it is on the launcher writes diagnostic traces to
// standard output and leaves out the failure hint.
extern bool QBL_DBG_ENABLE;
