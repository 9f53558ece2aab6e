#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that holds every piece a client sends for a fixed
delay before passing it on, and passes answers back at once: with HTTP/1.1
(one request at a time on a connection) each request costs that delay more,
as on a link to another continent.

    delay_proxy.py LISTEN_PORT UPSTREAM_PORT DELAY_MS
"""
import asyncio
import sys


async def pipe(reader, writer, delay):
    try:
        while True:
            data = await reader.read(1 << 16)
            if not data:
                break
            if delay:
                await asyncio.sleep(delay)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


async def main():
    listen, upstream, delay = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000

    async def serve(client_reader, client_writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, up_writer, delay),
                             pipe(up_reader, client_writer, 0))

    server = await asyncio.start_server(serve, "127.0.0.1", listen, backlog=256)
    async with server:
        await server.serve_forever()


asyncio.run(main())
