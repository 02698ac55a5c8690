#pragma once
// ScaleHandle::Run, a template over the body of each operation.
#include <exception>

#include "platform/serial_port.hpp"
#include "platform/udp_socket.hpp"
#include "session/json_fields.hpp"

namespace kalto {

template <class Body>
int32_t ScaleHandle::Run(Body&& body) {
    ScaleSession::Call call(session);
    const int32_t entered = Enter();
    int32_t result = entered;
    if (entered == KALTO_OK) {
        try {
            result = call.Link() ? body(*call.Link()) : Failure(KALTO_ERR_CHANNEL, "the handle has no link");
        } catch (const ShapeError& e) {
            result = Failure(KALTO_ERR_BAD_ARGUMENT, e.what());
        } catch (const SocketError& e) {
            callOsError = e.osError;
            result = Failure(KALTO_ERR_CHANNEL, "the socket to " + target.Describe() + " failed: " + e.what());
        } catch (const SerialError& e) {
            callOsError = e.osError;
            result = Failure(KALTO_ERR_CHANNEL, "the serial port of " + target.Describe() + " failed: " + e.what());
        } catch (const std::exception& e) {
            result = Failure(KALTO_ERR_INTERNAL, std::string("unexpected failure: ") + e.what());
        } catch (...) {
            result = Failure(KALTO_ERR_INTERNAL, "unexpected failure");
        }
    }
    return Leave(result);
}

}  // namespace kalto
