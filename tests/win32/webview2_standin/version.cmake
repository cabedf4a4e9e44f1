# The version the stand-in runtime reports, in its version resource (which the loader reads) and
# from the environment. It must be at least the browser version the host asks for as its target.
set(ZARVO_STANDIN_VERSION 144.0.3719.77)
# The version of the second stand-in runtime: older than that target.
set(ZARVO_STANDIN_OLD_VERSION 142.0.3595.80)
