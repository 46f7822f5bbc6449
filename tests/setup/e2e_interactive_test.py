#!/usr/bin/python3
"""The packed setup program driven through its windows the way a person uses it: pointer
clicks, real key events and drags on the Xvfb display, photographs, exit codes.

  install    custom install into a folder typed and edited in the path box (blank and
             Chinese character refused, Home/End/arrows/Backspace/Delete, a drag selection
             replaced), the agreement gate, progress, success, "立即体验" starts the launcher
  uninstall  the installed uninstaller's confirmation, then its relocated copy's finished
             window with the feedback form glued to it, the feedback reaches the statistics service
  failure    two failures with different texts, "重新安装" back to the collapsed options,
             the close button ends with exit code 1
  choices    the emulator's game data kept or deleted as chosen in the installed
             uninstaller's confirmation, by its relocated copy

Needs DISPLAY and WINEPREFIX (scripts/winenv.sh) and the loopback servers
(tools/testserver/ctl.sh) for the uninstall scenario.
"""
import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import drive_setup as ds  # noqa: E402

TITLE = "Sorvu手游模拟器"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\PintoraGC"
USER_KEY = r"HKCU\SOFTWARE\Corvale\PintoraGC"
MAIN = (610, 430)
EXPANDED = (610, 630)
CONFIRM = (656, 304)
FINISHED = (656, 460)
FORM = (642, 240)
# Typed into the path box, then edited by keys and a drag (see edit_install_folder).
TYPED = "C:\\gcuiXX\\zzsetupq"
EDITED = "C:\\gcui\\ui_setup"
FEEDBACK_TEXT = "slow start 42"
EMULATOR_USER_KEY = r"HKCU\SOFTWARE\Corvale\PintoraAVM"
EMULATOR_UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\PintoraAVM"
CHOICES_BASE = "C:\\gcchoice"
CHOICES_LOG = "C:\\gcchoice-uninstall.log"


class Checks:
    """Collects failed expectations so one run reports every finding."""

    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def report(self):
        """Prints the failures in one line; the exit code of the walkthrough."""
        if self.failures:
            print("%d failed: %s" % (len(self.failures), "; ".join(self.failures)))
            return 1
        return 0


def run_scenarios(dr, scenarios, only, checks, *scenario_args):
    """Runs each (name, scenario) as scenario(dr, *scenario_args, checks). A DriveError
    counts as a failed check with a photograph; the started programs end either way."""
    for name, scenario in scenarios:
        if only and name not in only:
            continue
        print("== %s" % name, flush=True)
        try:
            scenario(dr, *scenario_args, checks)
        except ds.DriveError as e:
            checks.expect(False, "%s: %s" % (name, e))
            dr.shot(name + "-stopped")
        finally:
            dr.kill_all()

def clean_install_state(folders):
    ds.reg_delete_key(UNINSTALL_KEY)
    ds.reg_delete_key(USER_KEY)
    for folder in folders:
        shutil.rmtree(ds.prefix_path(folder), ignore_errors=True)
    for link in shortcuts():
        os.remove(link)


def shortcuts():
    """Every shortcut named like the product in the prefix's user and all-users folders."""
    found = []
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    for top in ("users", "ProgramData"):
        for dirpath, _, files in os.walk(os.path.join(drive_c, top)):
            found += [os.path.join(dirpath, f) for f in files if f == TITLE + ".lnk"]
    return found


def same_files(payload, folder):
    """Names of payload files missing from the folder or different there."""
    bad = []
    for name in sorted(os.listdir(payload)):
        with open(os.path.join(payload, name), "rb") as a:
            want = a.read()
        try:
            with open(os.path.join(folder, name), "rb") as b:
                if b.read() != want:
                    bad.append(name + " (differs)")
        except OSError:
            bad.append(name + " (missing)")
    return bad


def box_rect(window, dr):
    left, top, w, h = dr.skin.rect("MainWindow/EditBoxPath", window.width, window.height)
    return (window.x + left, window.y + top, w, h)


def edit_install_folder(dr, window):
    """Types TYPED into the path box and edits it into EDITED with keys and a drag; each
    step leaves a mark on the final folder, so a wrong step shows in where the files land."""
    rect = box_rect(window, dr)
    dr.click(window, "MainWindow/EditBoxPath", double=True)  # select all: the typing replaces it
    dr.type(TYPED)
    dr.type(" ")        # refused: would end the folder name with a blank
    dr.type("中")       # refused: not ASCII
    dr.key("BackSpace")                                     # C:\gcuiXX\zzsetup
    dr.key("Home")
    dr.key("Right", repeat=7)
    dr.key("Delete", repeat=2)                              # C:\gcui\zzsetup
    dr.key("End")
    dr.key("Left", repeat=5)
    dr.type("_")                                            # C:\gcui\zz_setup
    # The drag runs between two caret places measured on the screen (before and after "zz").
    dr.key("Home")
    dr.key("Right", repeat=8)
    dr.settle(rect)
    start = dr.caret_x(rect)
    dr.key("Right", repeat=2)
    dr.settle(rect)
    end = dr.caret_x(rect)
    middle = rect[1] + rect[3] // 2
    # The caret is drawn 2 pixels right of its character boundary.
    dr.drag((start - 2, middle), (end - 2, middle))
    dr.type("ui")                                           # C:\gcui\ui_setup
    dr.settle(rect)


def scenario_install(dr, args, checks):
    clean_install_state(["C:\\gcui", "C:\\Program Files\\ZBgame"])
    pid = dr.start(args.installer)
    main = dr.window(MAIN, title="Nexsetup", pid=pid, timeout=90, what="the install options window")
    dr.shot("install-options", main)

    dr.click(main, "MainWindow/ButtonOption")
    main = dr.window(EXPANDED, title="Nexsetup", pid=pid, timeout=15, what="the expanded options window")
    dr.shot("install-expanded", main)
    edit_install_folder(dr, main)
    dr.shot("install-edited", main)

    # Without the agreement the install button does nothing.
    dr.click(main, "MainWindow/CheckBoxAgree", dx=8)
    dr.click(main, "MainWindow/InStall")
    time.sleep(3)
    checks.expect(dr.has_window(MAIN, title="", pid=pid) is None and dr.has_window(EXPANDED, pid=pid),
                  "install button does nothing while the agreement is unticked")
    dr.click(main, "MainWindow/CheckBoxAgree", dx=8)
    dr.click(main, "MainWindow/InStall")

    progress = dr.window(MAIN, title="", pid=pid, timeout=30, what="the progress window")
    dr.shot("install-progress", progress)

    def success_window():
        for w in ds.visible_windows(pid):
            if w.size == MAIN and w.title == "" and w.id != progress.id:
                return w
        return None
    success = ds.wait_until(success_window, 120, 0.5)
    if not success:
        raise ds.DriveError("the success window did not appear")
    dr.shot("install-success", success)
    dr.click(success, "MainWindow/InStall")

    launcher_window = dr.window(title=TITLE, timeout=60, what="the launcher's window")
    checks.expect(dr.wait_exit(pid, 60) == 0, "setup exits with code 0 after 立即体验")
    launcher = dr.find_process(r"\\zembraGC\.exe", timeout=10)
    checks.expect(launcher is not None and "C:\\gcui\\ui_setup\\zembraGC.exe" in dr.command_line(launcher),
                  "the launcher runs from the edited folder: %s" % (launcher and dr.command_line(launcher)))
    dr.shot("launcher", launcher_window)
    dr.close_window(launcher_window)
    code = dr.wait_exit(launcher, 30) if launcher else None
    if code is None and launcher:
        dr.kill(launcher)
    checks.expect(code == 0, "the launcher closes on Alt+F4 with exit code 0 (got %s)" % code)

    folder = ds.prefix_path(EDITED)
    bad = same_files(args.payload, folder) if os.path.isdir(folder) else ["the folder itself"]
    checks.expect(not bad, "the payload landed in %s (%s)" % (EDITED, ", ".join(bad) or "all files equal"))
    checks.expect(os.path.isfile(os.path.join(folder, "unins000.exe")), "unins000.exe is in the folder")
    checks.expect(not os.path.exists(ds.prefix_path("C:\\gcuiXX")) and
                  not os.path.exists(ds.prefix_path("C:\\Program Files\\ZBgame")), "no other folder was made")
    value = ds.reg_value(UNINSTALL_KEY, "UninstallString")
    checks.expect(value is not None and value[1] == EDITED + "\\unins000.exe",
                  "the uninstall registration names %s\\unins000.exe (%s)" % (EDITED, value))
    checks.expect(len(shortcuts()) > 0, "shortcuts were made")


def logged_requests(log_path):
    try:
        with open(log_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def feedback_documents(requests, host):
    docs = []
    for r in requests:
        target = r.get("target", "")
        if r.get("proxied") and target.startswith("http://" + host) and "/clt_v2_fb?" in target:
            fb = urllib.parse.parse_qs(urllib.parse.urlsplit(target).query).get("fb", [""])[0]
            docs.append(json.loads(base64.b64decode(fb)))
    return docs


def form_shows_reasons(dr, form):
    """The form's own controls are on the screen: the first reason's text is drawn in dark
    pixels (the finished window's panel beneath is one flat colour)."""
    left, top, w, h = dr.skin.rect("FloatWnd/Check1", *FORM)
    area = dr.grab().crop(form.x + left + 22, form.y + top, w - 22, h)
    dark = sum(1 for i in range(0, len(area.data), 3) if sum(area.data[i:i + 3]) < 300)
    return dark > 20


def scenario_uninstall(dr, args, checks):
    folder = ds.prefix_path(EDITED)
    if not os.path.isfile(os.path.join(folder, "unins000.exe")):
        raise ds.DriveError("nothing installed in %s: run the install scenario first" % EDITED)
    with open(os.path.join(args.servers, "server.port")) as f:
        port = f.read().strip()
    log_path = os.path.join(args.servers, "requests.log")
    proxy = ds.ProxySetting("127.0.0.1:" + port)
    try:
        log_start = len(logged_requests(log_path))
        first = dr.start(EDITED + "\\unins000.exe")
        confirm = dr.window(CONFIRM, title="Nexsetup", pid=first, timeout=60, what="the uninstall confirmation")
        dr.shot("uninstall-confirm", confirm)
        dr.click(confirm, "UninstallWindow/ButtonOK")
        copy = dr.find_process(ds.RELOCATED_COPY, exclude=(first,), timeout=30)
        if not copy:
            raise ds.DriveError("no relocated copy %TEMP%\\PintoraGC.<random>\\unins000.exe started")
        checks.expect(dr.wait_exit(first, 60) == 0, "the installed uninstaller exits 0 after starting its copy")

        finished = dr.window(FINISHED, pid=copy, timeout=120, what="the uninstall finished window")
        form = dr.window(FORM, pid=copy, timeout=15, what="the feedback form")
        checks.expect((form.x, form.y) == (finished.x + 7, finished.y + 160),
                      "the form sits at (x+7, y+160) of the finished window: %r, %r" % (finished, form))
        time.sleep(1)
        dr.shot("uninstall-finished", finished)
        checks.expect(form_shows_reasons(dr, form), "the feedback form is on top of the finished window")

        finished = dr.move_window(finished, 60, 40)
        moved = ds.wait_until(lambda: (ds.window_info(form.id) and
                                       (ds.window_info(form.id).x, ds.window_info(form.id).y) == (67, 200)), 10)
        checks.expect(bool(moved), "the form follows the moved finished window to (67, 200): %r" %
                      ds.window_info(form.id))
        form = ds.window_info(form.id) or form

        dr.click(form, "FloatWnd/Check2", dx=8)
        dr.click(form, "FloatWnd/Check5", dx=8)
        dr.click(form, "FloatWnd/EditBox4")
        time.sleep(0.5)
        dr.type(FEEDBACK_TEXT)
        dr.click(form, at=(FORM[0] - 30, FORM[1] - 15))  # a free spot: the native edit closes
        time.sleep(0.5)
        dr.shot("uninstall-feedback", finished)
        dr.click(finished, "UninstalledWindow/ButtonOK")
        code = dr.wait_exit(copy, 60)
        checks.expect(code == 0, "the relocated uninstaller exits 0 after 完成 (got %s)" % code)

        docs = feedback_documents(logged_requests(log_path)[log_start:], args.stat_host)
        checks.expect(docs == [{"check": [2, 5], "feedback": [FEEDBACK_TEXT]}],
                      "exactly one feedback with reasons 2, 5 and the typed text reached %s: %s" %
                      (args.stat_host, docs))
    finally:
        proxy.restore()
    checks.expect(not os.path.exists(folder), "the install folder is gone")
    checks.expect(not shortcuts(), "the shortcuts are gone")
    checks.expect(not ds.reg_key_exists(UNINSTALL_KEY) and not ds.reg_key_exists(USER_KEY),
                  "the registration is gone")


def shows_error_logo(dr, image, window):
    """The failure window's picture (a red cross) is drawn; the success window has a green tick."""
    left, top, w, h = dr.skin.rect("InstallFailWnd/errorlogo", *MAIN)
    area = image.crop(window.x + left, window.y + top, w, h).data
    red = sum(1 for i in range(0, len(area), 3) if area[i] > 180 and area[i + 1] < 110 and area[i + 2] < 110)
    return red > 100


def set_immutable(path, on):
    subprocess.run(["chattr", "+i" if on else "-i", path], check=on)


def scenario_failure(dr, args, checks):
    base = "C:\\gcui_fail"
    folder = ds.prefix_path(base + "\\ZBgame\\zembraGC")
    blocker = os.path.join(folder, "zembraGC.exe")
    if os.path.exists(blocker):
        set_immutable(blocker, False)
    clean_install_state([base])
    # A payload file that nobody (root included) can replace, delete or move aside: code 8.
    os.makedirs(folder)
    open(blocker, "wb").close()
    set_immutable(blocker, True)
    # The second attempt finds its archive cut short (code 5). The installer holds its own
    # file against Windows programs, so the cut is made from this side, past the program
    # image: the retry reads the lengths again from the file it holds.
    scratch = os.path.join(args.shots, "failure-installer")
    os.makedirs(scratch, exist_ok=True)
    installer = shutil.copy(args.installer, os.path.join(scratch, "gcsetup.exe"))
    try:
        pid = dr.start(installer, "/D", base)
        main = dr.window(MAIN, title="Nexsetup", pid=pid, timeout=90, what="the install options window")
        dr.click(main, "MainWindow/InStall")
        progress = dr.window(MAIN, title="", pid=pid, timeout=30, what="the progress window")

        def result_window():
            for w in ds.visible_windows(pid):
                if w.size == MAIN and w.title == "" and w.id != progress.id:
                    return w
            return None
        fail = ds.wait_until(result_window, 120, 0.5)
        if not fail:
            raise ds.DriveError("no window followed the progress window")
        time.sleep(0.5)
        image = dr.shot("failure-unpack", fail)
        if not shows_error_logo(dr, image, fail):
            raise ds.DriveError("the install did not fail (%s)" % dr.shots_dir)
        left, top, w, h = dr.skin.rect("InstallFailWnd/L_errorinfo", *MAIN)
        first_text = image.crop(fail.x + left, fail.y + top, w, h)

        dr.click(fail, "MainWindow/InStall")  # 重新安装
        back = ds.wait_until(lambda: dr.has_window(MAIN, title="Nexsetup", pid=pid), 20, 0.5)
        checks.expect(back is not None, "重新安装 brings back the collapsed options window (%s)" %
                      ", ".join(map(repr, ds.visible_windows(pid))))
        if not back:
            raise ds.DriveError("the options window did not come back")
        dr.shot("failure-retry", back)

        os.truncate(installer, os.path.getsize(installer) - 1000)
        dr.click(back, "MainWindow/InStall")
        fail = ds.wait_until(result_window, 120, 0.5)
        if not fail:
            raise ds.DriveError("no window followed the second install")
        time.sleep(0.5)
        image = dr.shot("failure-damaged", fail)
        checks.expect(shows_error_logo(dr, image, fail), "the second install fails too")
        second_text = image.crop(fail.x + left, fail.y + top, w, h)
        checks.expect(second_text.differs(first_text) > 50, "the second failure shows another text")

        dr.click(fail, "InstallFailWnd/SysBtns/Close")
        code = dr.wait_exit(pid, 30)
        checks.expect(code == 1, "the failure window's close button ends the setup with code 1 (got %s)" % code)
    finally:
        set_immutable(blocker, False)
        dr.kill_all()
        clean_install_state([base])


def windows_folder(variable):
    """The prefix's Linux path of a Windows environment folder (APPDATA, TEMP)."""
    r = subprocess.run([ds.wine_loader(), "cmd", "/c", "echo %" + variable + "%"], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    return ds.prefix_path(r.stdout.strip())


def scenario_choices(dr, args, checks):
    """The emulator channel that offers to delete the game data: the choice is made in the
    window of the uninstaller started from the install folder and reaches the relocated
    copy, which acts on it. A choice switch handed to that first process is not obeyed, and
    closing its confirmation copies nothing."""
    uninstaller = CHOICES_BASE + "\\ZBgame\\zembraGC\\unins000.exe"
    emulator = CHOICES_BASE + "\\emu\\uninst.exe"
    data = os.path.join(windows_folder("APPDATA"), "Corvale", "PintoraGameCenter")
    marker = os.path.join(windows_folder("TEMP"), "gc_emulator_uninstall.marker")
    temp = os.path.dirname(marker)
    had_data = os.path.isdir(data)
    cases = (
        # name, untick 同时删除游戏数据, switch the copy gets, the emulator uninstaller's argument, data kept
        ("keep the game data", True, "/confirmed=10", "/ureservedata", True),
        ("delete the game data", False, "/confirmed=11", "/udeletedata", False),
    )
    def relocation_folders():
        return {f for f in os.listdir(temp) if re.match(r"PintoraGC\.[0-9A-Fa-f]{16}$", f)}

    try:
        print("-- close the confirmation", flush=True)
        checks.expect(dr.wait_exit(dr.start(args.installer, "/q", "/D", CHOICES_BASE), 120) == 0,
                      "the quiet install exits 0")
        folders = relocation_folders()
        first = dr.start(uninstaller)
        confirm = dr.window(CONFIRM, title="Nexsetup", pid=first, timeout=60, what="the confirmation")
        dr.click(confirm, "UninstallWindow/SysBtns/Close")
        checks.expect(dr.wait_exit(first, 60) == 0, "closing the confirmation ends the uninstaller with 0")
        checks.expect(relocation_folders() == folders and dr.find_process(ds.RELOCATED_COPY) is None,
                      "closing the confirmation copies nothing to the temporary folder")
        checks.expect(os.path.isfile(ds.prefix_path(uninstaller)), "closing the confirmation removes nothing")
        for name, untick, switch, emulator_argument, kept in cases:
            print("-- %s" % name, flush=True)
            if not os.path.isfile(ds.prefix_path(uninstaller)):
                checks.expect(dr.wait_exit(dr.start(args.installer, "/q", "/D", CHOICES_BASE), 120) == 0,
                              "%s: the quiet install exits 0" % name)
            os.makedirs(os.path.dirname(ds.prefix_path(emulator)), exist_ok=True)
            shutil.copyfile(args.helper, ds.prefix_path(emulator))
            ds.reg("add", EMULATOR_USER_KEY, "/v", "Channel", "/t", "REG_DWORD", "/d", "28012", "/f")
            ds.reg("add", EMULATOR_UNINSTALL_KEY, "/v", "UninstallString", "/t", "REG_SZ", "/d", emulator, "/f")
            os.makedirs(data, exist_ok=True)
            with open(os.path.join(data, "state.json"), "w") as f:
                f.write("{}")
            if os.path.exists(marker):
                os.remove(marker)

            if os.path.exists(ds.prefix_path(CHOICES_LOG)):
                os.remove(ds.prefix_path(CHOICES_LOG))
            first = dr.start(uninstaller, "/confirmed=00", "/log=" + CHOICES_LOG)
            confirm = dr.window(CONFIRM, title="Nexsetup", pid=first, timeout=60,
                                what="%s: the confirmation of the uninstaller in the install folder" % name)
            checks.expect(dr.find_process(ds.RELOCATED_COPY, exclude=(first,)) is None,
                          "%s: no copy runs while the confirmation is shown" % name)
            if untick:
                dr.click(confirm, "MainWindow/CheckBoxDeleteVMDK", dx=8)
            dr.shot("choices-%s" % ("keep" if kept else "delete"), confirm)
            dr.click(confirm, "UninstallWindow/ButtonOK")
            copy = dr.find_process(ds.RELOCATED_COPY, exclude=(first,), timeout=30)
            if not copy:
                raise ds.DriveError("%s: no relocated copy started after 卸载" % name)
            checks.expect(dr.command_line(copy).rstrip().endswith(switch),
                          "%s: the copy is handed %s: %s" % (name, switch, dr.command_line(copy)))
            checks.expect(dr.wait_exit(first, 60) == 0, "%s: the first uninstaller exits 0" % name)
            # The progress window has the confirmation's size; the confirmation alone its title.
            checks.expect(not dr.has_window(CONFIRM, title="Nexsetup", pid=copy),
                          "%s: the copy does not ask again" % name)
            # As the fade leaves it in the first process: one pixel, still on the taskbar.
            checks.expect(dr.has_window((1, 1), title="Nexsetup", pid=copy) is not None,
                          "%s: the copy's main window is shown faded out during the uninstall" % name)
            finished = dr.window(FINISHED, pid=copy, timeout=120, what="%s: the finished window" % name)
            try:
                with open(marker) as f:
                    ran = f.read()
            except OSError:
                ran = None
            checks.expect(ran == emulator_argument, "%s: the emulator's uninstaller ran with %s (%s)" % (
                name, emulator_argument, ran))
            checks.expect(os.path.isdir(data) == kept, "%s: the game data folder is %s" % (
                name, "kept" if kept else "deleted"))
            dr.click(finished, "UninstalledWindow/ButtonOK")  # 完成
            checks.expect(dr.wait_exit(copy, 60) == 0, "%s: the copy exits 0 after 完成" % name)
            checks.expect(not os.path.exists(ds.prefix_path(uninstaller)), "%s: the product is removed" % name)
            with open(ds.prefix_path(CHOICES_LOG), encoding="utf-8", errors="replace") as f:
                log = f.read()
            want = ("exit code 0 (uninstaller relocated; ", "uninstaller runs from the temporary folder",
                    "the uninstall was confirmed before the move (emulator 1, game data %d)" % (0 if kept else 1),
                    "removed the uninstall registration")
            checks.expect(all(line in log for line in want) and log.count("exit code 0") == 2,
                          "%s: the first uninstaller and its copy write one log: %s" % (
                              name, [line for line in want if line not in log]))
    finally:
        dr.kill_all()
        ds.reg_delete_key(EMULATOR_USER_KEY)
        ds.reg_delete_key(EMULATOR_UNINSTALL_KEY)
        clean_install_state([CHOICES_BASE])
        if not had_data:
            shutil.rmtree(data, ignore_errors=True)
        if os.path.exists(marker):
            os.remove(marker)
        if os.path.exists(ds.prefix_path(CHOICES_LOG)):
            os.remove(ds.prefix_path(CHOICES_LOG))


SCENARIOS = [("install", scenario_install), ("uninstall", scenario_uninstall), ("failure", scenario_failure),
             ("choices", scenario_choices)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--installer", required=True)
    ap.add_argument("--payload", required=True)
    ap.add_argument("--servers", required=True, help="state folder of tools/testserver/ctl.sh")
    ap.add_argument("--stat-host", required=True)
    ap.add_argument("--shots", required=True)
    ap.add_argument("--helper", required=True, help="test helper: stands in for the emulator's uninstaller")
    ap.add_argument("--only", action="append", help="run only these scenarios")
    args = ap.parse_args()
    shutil.rmtree(args.shots, ignore_errors=True)
    dr = ds.Driver(shots_dir=args.shots)
    checks = Checks()
    run_scenarios(dr, SCENARIOS, args.only, checks, args)
    print("photographs in %s" % args.shots)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
