#!/usr/bin/python3
"""The packed setup program used with the keyboard only (real key events on the Xvfb
display, no pointer at all), with the outcome the pointer-driven test checks:

  install    Tab to the agreement box, Space (the install key then does nothing), Space,
             the custom options opened from the keyboard, a folder typed into the path box,
             Enter installs, Enter on the success window (立即体验) starts the launcher
  uninstall  Enter confirms, Tab passes from the finished window into the feedback form,
             two reasons ticked with Space, a text typed, Enter is 完成; the feedback reaches
             the statistics service

Photographs of the focus mark go to --shots (and, with --docs, to that folder).
"""
import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_setup as ds  # noqa: E402
import e2e_interactive_test as mouse  # noqa: E402

FOLDER = "C:\\gckb\\kb_setup"
FEEDBACK_TEXT = "keys only 7"
# The mark's colour (the pack's "FocusMark"), as the screen shows it.
MARK = (30, 144, 255)


def mark_pixels(image, window, rect):
    """Pixels of the focus mark's colour on the outline `rect` (window-relative) grows to."""
    left, top, w, h = rect
    area = image.crop(window.x + left - 6, window.y + top - 6, w + 12, h + 12)
    return sum(1 for i in range(0, len(area.data), 3) if tuple(area.data[i:i + 3]) == MARK)


def wait_key_focus(window):
    # Xvfb has no window manager: the window Wine activates takes the keys once it is mapped.
    ds._xdotool("windowfocus", "--sync", window.id, check=False)
    time.sleep(0.5)


def save_doc(dr, args, name, window):
    image = dr.shot(name, window)
    if args.docs and image:
        os.makedirs(args.docs, exist_ok=True)
        image.crop(window.x, window.y, window.width, window.height).save(os.path.join(args.docs, name + ".png"))
    return image


def scenario_install(dr, args, checks):
    mouse.clean_install_state(["C:\\gckb", "C:\\Program Files\\ZBgame"])
    pid = dr.start(args.installer)
    main = dr.window(mouse.MAIN, title="Nexsetup", pid=pid, timeout=90, what="the install options window")
    wait_key_focus(main)
    agree = dr.skin.rect("MainWindow/CheckBoxAgree", *mouse.MAIN)
    before = dr.grab()
    checks.expect(mark_pixels(before, main, agree) == 0, "no focus mark before the keyboard is used")

    dr.key("Tab")  # from 立即安装 to the agreement box
    time.sleep(0.5)
    checks.expect(mark_pixels(dr.grab(), main, agree) > 20, "Tab puts the focus mark on the agreement box")
    dr.key("space")
    dr.key("Return")
    time.sleep(3)
    checks.expect(dr.has_window(mouse.MAIN, title="", pid=pid) is None,
                  "Space unticks the agreement: Enter then installs nothing")
    dr.key("space")
    dr.key("Tab", "Tab")  # the agreement link, then 自定义安装
    dr.key("space")
    main = dr.window(mouse.EXPANDED, title="Nexsetup", pid=pid, timeout=15, what="the options opened by Space")
    dr.key("Tab")  # the path box
    dr.key("End")
    dr.key("BackSpace", repeat=64)
    dr.type(FOLDER)
    time.sleep(0.5)
    path = dr.skin.rect("MainWindow/EditBoxPath", *mouse.EXPANDED)
    image = save_doc(dr, args, "options-focus", main)
    checks.expect(mark_pixels(image, main, path) > 20, "the path box carries the focus mark")
    dr.key("Return")

    progress = dr.window(mouse.MAIN, title="", pid=pid, timeout=30, what="the progress window")

    def success_window():
        for w in ds.visible_windows(pid):
            if w.size == mouse.MAIN and w.title == "" and w.id != progress.id:
                return w
        return None
    success = ds.wait_until(success_window, 120, 0.5)
    if not success:
        raise ds.DriveError("the success window did not appear")
    wait_key_focus(success)
    dr.key("Tab")  # its only control keeps the focus; the mark shows
    time.sleep(0.5)
    launch = dr.skin.rect("MainWindow/InStall", *mouse.MAIN)
    image = save_doc(dr, args, "success-focus", success)
    checks.expect(mark_pixels(image, success, launch) > 20, "立即体验 has the focus when the window comes up")
    dr.key("Return")

    launcher_window = dr.window(title=mouse.TITLE, timeout=60, what="the launcher's window")
    checks.expect(dr.wait_exit(pid, 60) == 0, "setup exits with code 0 after Enter on 立即体验")
    launcher = dr.find_process(r"\\zembraGC\.exe", timeout=10)
    checks.expect(launcher is not None and FOLDER + "\\zembraGC.exe" in dr.command_line(launcher),
                  "the launcher runs from the typed folder: %s" % (launcher and dr.command_line(launcher)))
    dr.close_window(launcher_window)
    code = dr.wait_exit(launcher, 30) if launcher else None
    if code is None and launcher:
        dr.kill(launcher)

    folder = ds.prefix_path(FOLDER)
    bad = mouse.same_files(args.payload, folder) if os.path.isdir(folder) else ["the folder itself"]
    checks.expect(not bad, "the payload landed in %s (%s)" % (FOLDER, ", ".join(bad) or "all files equal"))
    value = ds.reg_value(mouse.UNINSTALL_KEY, "UninstallString")
    checks.expect(value is not None and value[1] == FOLDER + "\\unins000.exe",
                  "the uninstall registration names %s\\unins000.exe (%s)" % (FOLDER, value))
    checks.expect(len(mouse.shortcuts()) > 0, "shortcuts were made")


def scenario_uninstall(dr, args, checks):
    folder = ds.prefix_path(FOLDER)
    if not os.path.isfile(os.path.join(folder, "unins000.exe")):
        raise ds.DriveError("nothing installed in %s: run the install scenario first" % FOLDER)
    with open(os.path.join(args.servers, "server.port")) as f:
        port = f.read().strip()
    log_path = os.path.join(args.servers, "requests.log")
    proxy = ds.ProxySetting("127.0.0.1:" + port)
    try:
        log_start = len(mouse.logged_requests(log_path))
        first = dr.start(FOLDER + "\\unins000.exe")
        confirm = dr.window(mouse.CONFIRM, title="Nexsetup", pid=first, timeout=60, what="the uninstall confirmation")
        wait_key_focus(confirm)
        dr.key("Return")  # 卸载
        copy = dr.find_process(ds.RELOCATED_COPY, exclude=(first,), timeout=30)
        if not copy:
            raise ds.DriveError("no relocated copy of the uninstaller started")
        checks.expect(dr.wait_exit(first, 60) == 0, "the installed uninstaller exits 0 after starting its copy")

        finished = dr.window(mouse.FINISHED, pid=copy, timeout=120, what="the uninstall finished window")
        form = dr.window(mouse.FORM, pid=copy, timeout=15, what="the feedback form")
        wait_key_focus(finished)
        dr.key("Tab")            # past 完成 into the form: the first reason
        dr.key("Tab")            # reason 2
        dr.key("space")
        dr.key("Tab", repeat=3)  # reason 5
        dr.key("space")
        dr.key("Tab", repeat=3)  # the text boxes 1, 3 and 4
        dr.type(FEEDBACK_TEXT)
        time.sleep(0.5)
        image = save_doc(dr, args, "uninstall-finished-focus", finished)
        check5 = dr.skin.rect("FloatWnd/Check5", *mouse.FORM)
        checks.expect(mark_pixels(image, form, check5) == 0, "the mark left reason 5 for the text box")
        dr.key("Return")         # 完成
        code = dr.wait_exit(copy, 60)
        checks.expect(code == 0, "the relocated uninstaller exits 0 after Enter (got %s)" % code)
        docs = mouse.feedback_documents(mouse.logged_requests(log_path)[log_start:], args.stat_host)
        checks.expect(docs == [{"check": [2, 5], "feedback": [FEEDBACK_TEXT]}],
                      "one feedback with reasons 2, 5 and the typed text reached %s: %s" % (args.stat_host, docs))
    finally:
        proxy.restore()
    checks.expect(not os.path.exists(folder), "the install folder is gone")
    checks.expect(not mouse.shortcuts(), "the shortcuts are gone")
    checks.expect(not ds.reg_key_exists(mouse.UNINSTALL_KEY), "the registration is gone")


SCENARIOS = [("install", scenario_install), ("uninstall", scenario_uninstall)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--installer", required=True)
    ap.add_argument("--payload", required=True)
    ap.add_argument("--servers", required=True, help="state folder of tools/testserver/ctl.sh")
    ap.add_argument("--stat-host", required=True)
    ap.add_argument("--shots", required=True)
    ap.add_argument("--docs", help="also keep the focus-mark photographs here")
    ap.add_argument("--only", action="append")
    args = ap.parse_args()
    shutil.rmtree(args.shots, ignore_errors=True)
    dr = ds.Driver(shots_dir=args.shots)
    checks = mouse.Checks()
    mouse.run_scenarios(dr, SCENARIOS, args.only, checks, args)
    print("photographs in %s" % args.shots)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
