#!/usr/bin/python3
"""The setup windows as a screen reader sees them: an accessibility client in another
process (AccessibleObjectFromWindow) lists each window's controls with name, role and
state while real keys (xdotool) move the focus and tick boxes, and reads the progress
bar's value during an install; then the uninstaller's windows.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_setup as ds  # noqa: E402
import e2e_interactive_test as mouse  # noqa: E402

# Roles and states of the accessibility interface.
PUSHBUTTON, CHECKBUTTON, LINK, STATICTEXT, TEXT, PROGRESSBAR = 43, 44, 30, 41, 42, 48
UNAVAILABLE, FOCUSED, CHECKED, INVISIBLE = 0x1, 0x4, 0x10, 0x8000


class Reader:
    def __init__(self, client):
        self.client = client

    def windows(self):
        run = subprocess.run([ds.wine_loader(), ds.windows_path(self.client)], capture_output=True, timeout=60)
        return [json.loads(line) for line in run.stdout.decode("utf-8", "replace").splitlines()
                if line.startswith("{")]

    def window(self, size, title=None, timeout=30):
        def look():
            for w in self.windows():
                if tuple(w["rect"][2:]) == size and (title is None or w["title"] == title):
                    return w
            return None
        found = ds.wait_until(look, timeout, 0.3)
        if not found:
            raise ds.DriveError("no accessible window of size %r" % (size,))
        return found


def child(window, name):
    return next((c for c in window["children"] if c["name"] == name), None)


def has(c, state):
    return c is not None and bool(c["state"] & state)


def scenario_install(dr, reader, args, checks):
    mouse.clean_install_state(["C:\\gcacc", "C:\\Program Files\\ZBgame"])
    pid = dr.start(args.installer, "/D", "C:\\gcacc")
    main = dr.window(mouse.MAIN, title="Nexsetup", pid=pid, timeout=90, what="the install options window")
    ds._xdotool("windowfocus", "--sync", main.id, check=False)
    time.sleep(0.5)
    w = reader.window(mouse.MAIN, "Nexsetup")
    print("options window: %s" % json.dumps(w, ensure_ascii=False), flush=True)
    install, agree = child(w, "立即安装"), child(w, "我同意用户协议")
    checks.expect(install is not None and install["role"] == PUSHBUTTON and has(install, FOCUSED)
                  and install["action"] == "Press", "立即安装: a push button with the focus, default action Press")
    checks.expect(agree is not None and agree["role"] == CHECKBUTTON and has(agree, CHECKED),
                  "我同意用户协议: a ticked check box")
    link = child(w, "《用户协议》")
    checks.expect(link is not None and link["role"] == LINK, "《用户协议》 is a link")
    close = child(w, "Close")
    checks.expect(close is not None and close["role"] == PUSHBUTTON, "the icon-only close button is named by its skin name")
    title = child(w, "Sorvu手游模拟器")
    checks.expect(title is not None and title["role"] == STATICTEXT, "the title is text")
    path = child(w, "EditBoxPath")
    checks.expect(path is not None and path["role"] == TEXT and has(path, INVISIBLE)
                  and path["value"] == "C:\\gcacc\\ZBgame\\zembraGC",
                  "the collapsed path box: editable text, invisible, its folder as value (%s)" % path)
    x, y, width, height = install["location"] if install else (0, 0, 0, 0)
    left, top, sw, sh = dr.skin.rect("MainWindow/InStall", *mouse.MAIN)
    checks.expect((x, y, width, height) == (main.x + left, main.y + top, sw, sh),
                  "立即安装's location is where the skin puts it on the screen")

    dr.key("Tab")
    w = reader.window(mouse.MAIN, "Nexsetup")
    checks.expect(has(child(w, "我同意用户协议"), FOCUSED) and not has(child(w, "立即安装"), FOCUSED)
                  and w["focus"] == child(w, "我同意用户协议")["id"], "after Tab the agreement box has the focus")
    dr.key("shift+Tab")
    w = reader.window(mouse.MAIN, "Nexsetup")
    checks.expect(has(child(w, "立即安装"), FOCUSED), "Shift+Tab brings the focus back to 立即安装")
    dr.key("Tab")
    dr.key("space")
    w = reader.window(mouse.MAIN, "Nexsetup")
    checks.expect(not has(child(w, "我同意用户协议"), CHECKED) and has(child(w, "立即安装"), UNAVAILABLE),
                  "after Space the box is unticked and 立即安装 unavailable")
    dr.key("space")
    w = reader.window(mouse.MAIN, "Nexsetup")
    checks.expect(has(child(w, "我同意用户协议"), CHECKED) and not has(child(w, "立即安装"), UNAVAILABLE),
                  "a second Space ticks it again")
    # The install takes seconds: a watching client reads the bar while it moves.
    watcher = subprocess.Popen([ds.wine_loader(), ds.windows_path(reader.client), "--watch", "25"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    time.sleep(3)
    dr.key("Return")
    out, _ = watcher.communicate(timeout=90)
    seen = [json.loads(line) for line in out.decode("utf-8", "replace").splitlines() if line.startswith("{")]
    print("watched: %s" % json.dumps(seen, ensure_ascii=False), flush=True)
    values = [x["progress"] for x in seen if "progress" in x] + \
             [x["value"] for x in seen if x.get("event") == "value" and x.get("value")]
    numbers = [int(v[:-1]) for v in values if re.fullmatch(r"\d+%", v or "")]
    checks.expect(len(numbers) == len(values) and 100 in numbers,
                  "the progress bar's value was read during the install: %s" % values)
    checks.expect(any(x.get("event") == "focus" and x.get("name") == "立即体验" for x in seen),
                  "a focus event names 立即体验 when the success window comes up")
    success = reader.window(mouse.MAIN, "", timeout=60)
    launch = child(success, "立即体验")
    checks.expect(launch is not None and has(launch, FOCUSED), "立即体验 has the focus in the success window")
    dr.key("Return")
    checks.expect(dr.wait_exit(pid, 60) == 0, "Enter on 立即体验 ends the setup with 0")
    launcher = dr.find_process(r"\\zembraGC\.exe", timeout=20)
    if launcher:
        dr.kill(launcher)


def scenario_uninstall(dr, reader, args, checks):
    uninstaller = "C:\\gcacc\\ZBgame\\zembraGC\\unins000.exe"
    if not os.path.isfile(ds.prefix_path(uninstaller)):
        raise ds.DriveError("nothing installed: run the install scenario first")
    first = dr.start(uninstaller)
    confirm = dr.window(mouse.CONFIRM, title="Nexsetup", pid=first, timeout=60, what="the uninstall confirmation")
    ds._xdotool("windowfocus", "--sync", confirm.id, check=False)
    time.sleep(0.5)
    w = reader.window(mouse.CONFIRM, "Nexsetup")
    print("confirmation: %s" % json.dumps(w, ensure_ascii=False), flush=True)
    emulator, data = child(w, "卸载模拟器"), child(w, "同时删除游戏数据")
    checks.expect(emulator is not None and not has(emulator, CHECKED) and has(data, UNAVAILABLE),
                  "卸载模拟器 unticked, 同时删除游戏数据 unavailable")
    focused = [c for c in w["children"] if has(c, FOCUSED)]
    checks.expect(len(focused) == 1 and focused[0]["id"] == w["focus"] and focused[0]["name"] == "卸载",
                  "卸载 (its word drawn in its picture) has the focus: %s" % focused)
    dr.key("Return")
    copy = dr.find_process(ds.RELOCATED_COPY, exclude=(first,), timeout=30)
    checks.expect(copy is not None and dr.wait_exit(first, 60) == 0,
                  "Enter on 卸载 hands the uninstall to a relocated copy and ends with 0")
    finished = reader.window(mouse.FINISHED, timeout=120)
    form = reader.window(mouse.FORM, timeout=15)
    checks.expect(has(child(finished, "完成"), FOCUSED), "完成 has the focus in the finished window")
    boxes = [c for c in form["children"] if c["role"] == CHECKBUTTON]
    texts = [c for c in form["children"] if c["role"] == TEXT]
    checks.expect(len(boxes) == 5 and len(texts) == 3, "the form reads as five check boxes and three text boxes")
    dr.key("Return")
    checks.expect(dr.wait_exit(copy, 60) == 0, "Enter on 完成 ends the uninstall with 0")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--installer", required=True)
    ap.add_argument("--client", required=True, help="the accessibility client (Linux path of the .exe)")
    ap.add_argument("--shots", required=True)
    args = ap.parse_args()
    shutil.rmtree(args.shots, ignore_errors=True)
    dr = ds.Driver(shots_dir=args.shots)
    reader = Reader(args.client)
    checks = mouse.Checks()
    mouse.run_scenarios(dr, (("install", scenario_install), ("uninstall", scenario_uninstall)), None, checks,
                        reader, args)
    mouse.clean_install_state(["C:\\gcacc"])
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
