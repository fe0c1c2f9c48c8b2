#!/usr/bin/env python3
"""zanto.exe writing to a Windows console, under wine in a pseudo-terminal.

Wine's console turns what the program writes into the terminal's UTF-8, so
what the terminal gets shows whether the characters reached the console
whole: through the bytes at code page 932, or through the wide call at any
other code page. Prints one line per case; exits 1 when one fails.

    wine_console.py WINE64 WINDOWS_EXE_PATH WORK_DIR
    (WINEPREFIX, LOCPATH and LC_ALL come from the environment)
"""
import os
import pty
import re
import select
import subprocess
import sys
import termios

BANNER_LINE2 = "ﾚｺﾝﾎﾟｰｻﾞ98 (RCP R36) FILE TIMEBASE ｺﾝﾊﾞｰﾀ"


def on_terminal(wine64, command, cwd):
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen([wine64, "cmd", "/c", command], stdin=slave, stdout=slave, stderr=slave, cwd=cwd)
    os.close(slave)
    data = b""
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        if not ready:
            proc.kill()
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            break
        data += chunk
    os.close(master)
    status = proc.wait()
    # Wine draws a space between words as "erase, one step right"; other
    # escape sequences only show and hide the cursor.
    text = data.decode("utf-8", "replace").replace("\x1b[K\x1b[1C", " ")
    return status, re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")


def main():
    wine64, exe, work = sys.argv[1:4]
    cases = [
        ("console at code page 932: the bytes", "", "NONE OUT", "\nファイル NONE.R36 がみつかりません\n"),
        ("console at code page 65001: the wide call", "chcp 65001 >nul && ", "NONE OUT",
         "\nファイル NONE.R36 がみつかりません\n"),
        ("console at 65001, a name in the ANSI code page", "chcp 65001 >nul && ", "ソ\\NONE OUT",
         "\nファイル ソ\\NONE.R36 がみつかりません\n"),
    ]
    failed = 0
    for name, prefix, args, message in cases:
        status, shown = on_terminal(wine64, f"{prefix}{exe} {args}", work)
        if status == 1 and BANNER_LINE2 in shown and shown.endswith(message):
            print(f"ok   {name}")
        else:
            failed += 1
            print(f"FAIL {name}: status {status}, shown {shown!r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
