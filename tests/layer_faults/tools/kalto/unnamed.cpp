// A CLI source that reaches into the link and a platform helper not named for the CLI.
#include "capture/pcapng_writer.hpp"
#include "link/corvo_comm.hpp"
#include "platform/console.hpp"
#include "platform/udp_socket.hpp"
#include "sim/scale_sim.hpp"
#include "tools/kalto/session.hpp"
