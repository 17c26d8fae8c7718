"""Who may talk to the dashboard: requests addressed to this tool by name (Host), sent from its
own pages (Origin), and for writes, holding this run's token. A web page elsewhere in the same
browser can reach 127.0.0.1 too; these checks are what keeps it from driving the device."""

import hmac
import ipaddress
import secrets
import socket

LOOPBACK_NAMES = {"localhost", "127.0.0.1", "::1"}
WILDCARDS = {"", "0.0.0.0", "::"}


def new_token():
    return secrets.token_urlsafe(24)


def token_matches(offered, token):
    return offered is not None and hmac.compare_digest(offered.encode(), token.encode())


def own_names(bind_host):
    """The names by which a browser may address this server: the loopback ones, the address it
    listens on, and on a wildcard address this machine's own names."""
    names = set(LOOPBACK_NAMES)
    names.add(bind_host.lower())
    if bind_host in WILDCARDS:
        names.update({socket.gethostname().lower(), socket.getfqdn().lower()})
    return names


def split_host(header):
    """(name, port) of a Host header value; port None when it has none."""
    if header.startswith("["):
        name, bracket, rest = header[1:].partition("]")
        if not bracket or (rest and not rest.startswith(":")):
            return None, None
        port = rest[1:] if rest else None
    else:
        name, colon, port = header.rpartition(":")
        if not colon:
            name, port = header, None
    if port is not None and not port.isdigit():
        return None, None
    return name.lower(), int(port) if port is not None else None


def is_ip_literal(name):
    try:
        ipaddress.ip_address(name)
        return True
    except ValueError:
        return False


def host_allowed(header, names, port):
    """A Host header naming this server. An address literal cannot be re-pointed by DNS, so any
    is taken; a name must be one of this server's own, so that a foreign site's name resolving
    to 127.0.0.1 (DNS rebinding) is refused."""
    if not header:
        return False
    name, given_port = split_host(header.strip())
    if name is None or given_port != port:
        return False
    return name in names or is_ip_literal(name)


def origin_allowed(origin, host_header):
    """No Origin (a same-origin GET, or a client that is no browser), or this server's own."""
    if origin is None:
        return True
    return origin.strip().lower() == "http://" + (host_header or "").strip().lower()
