#!/usr/bin/env python3
"""The real window under Xvfb, driven with real mouse and keyboard events on
a fresh settings file. Screenshots of every step are kept in the artefacts
folder.

    window_e2e_test.py <scenario> <launcher> <write_client_pe> <artefacts>

Positions are the window's own coordinates in its 1150 x 900 layout with the
DejaVu fonts; modal windows are found by their title bar."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

from window_driver import WindowDriver, check, wait_for

GREEN = (63, 217, 122)
RED = (255, 107, 107)
DISCLAIMER_STROKE = (70, 70, 70)
TITLE_BAR = (41, 74, 122)

# The main view (both languages).
TAB_INSTALL = (33, 103)
TAB_ABOUT_EN = (78, 103)
TAB_ABOUT_PT = (103, 103)
WEB_LINK_PT = (60, 399)
HEADER_COMBO = (1058, 50)
HEADER_COMBO_PT = (1040, 75)
HEADER_COMBO_EN = (1040, 94)
GAME_FIELD = (580, 156)
GAME_BROWSE = (1095, 156)
CLIENT_FIELD_EN = (265, 207)
FOLDER_CHECK_ROW = (10, 230, 700, 250)
CLEAR_EN = (106, 282)
VANILLAHELPERS_CHECKBOX = (26, 307)
NAMPOWER_CHECKBOX = (26, 391)
START = (60, 688)
RESTORE = (1090, 688)
# The About tab in English.
SOURCE_COMBO_EN = (245, 499)
SOURCE_ITEM_STEP = 19  # the list holds Build, Local, Remote below the combo
LOCAL_DIR_FIELD_EN = (300, 525)
# The disclaimer (660 wide, centred).
DISCLAIMER_COMBO = (370, 352)
DISCLAIMER_PT = (330, 377)
DISCLAIMER_EN = (330, 396)
DISCLAIMER_CHECK = (262, 534)
DISCLAIMER_ACCEPT = (284, 568)
DISCLAIMER_DECLINE_PT = (343, 568)
DISCLAIMER_BOX = (245, 314, 905, 586)
TITLE_AREA = (140, 15, 700, 60)
# The install tab above the collapsing headers, and a place where the pointer
# touches nothing.
INSTALL_TOP = (0, 100, 1150, 560)
NOWHERE = (600, 850)


def modal_buttons_row(screen):
    """The y of the button row of the modal window over the main view: the
    window is centred, so its title bar's top gives its bottom."""
    x = screen.width // 2
    for y in range(110, screen.height // 2):
        if all(screen.count(TITLE_BAR, (x, yy, x + 1, yy + 1), 1) for yy in range(y, y + 12)):
            return screen.height - y - 17
    return None


def tree(folder):
    """Every file below `folder` with its bytes. A file that a running job
    removes between the listing and the read is left out: the tree is then
    not the finished one, and a wait for it looks again."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = f.read()
            except FileNotFoundError:
                continue
    return files


def settings_has(driver, line):
    text = driver.settings_text()
    return text is not None and line in text.splitlines()


def disclaimer_stroke(screen):
    """How many pixels of the disclaimer's left stroke are drawn."""
    x0, y0, x1, y1 = DISCLAIMER_BOX
    return screen.count(DISCLAIMER_STROKE, (x0, y0 + 10, x0 + 1, y1 - 10), 1)


def accept_disclaimer(d):
    wait_for(lambda: disclaimer_stroke(d.screen()) > 200, "no disclaimer to accept")
    d.click(*DISCLAIMER_CHECK)
    d.click(*DISCLAIMER_ACCEPT)
    wait_for(lambda: settings_has(d, "disclaimer_accepted = true"), "Accept did not save")


def first_start(d, work, write_pe):
    screen = d.screen_when("01-disclaimer-pt", lambda s: disclaimer_stroke(s) > 200)
    check(disclaimer_stroke(screen) > 200, "no disclaimer stroke")
    check(d.settings_text() is None, "a settings file exists before any change")
    pt_box = screen.crop(DISCLAIMER_BOX)

    d.click(*DISCLAIMER_ACCEPT)  # disabled until the box is ticked
    check(d.settings_text() is None, "a disabled Accept wrote the settings")

    d.click(*DISCLAIMER_COMBO)
    d.shot("02-disclaimer-language-list")
    d.click(*DISCLAIMER_EN)
    wait_for(lambda: settings_has(d, 'language = "en"'), "the language was not saved")
    screen = d.screen_when("03-disclaimer-en", lambda s: s.crop(DISCLAIMER_BOX) != pt_box)
    check(screen.crop(DISCLAIMER_BOX) != pt_box, "the disclaimer's texts did not change")
    check(settings_has(d, "disclaimer_accepted = false"), "the switch accepted the disclaimer")

    accept_disclaimer(d)
    screen = d.screen_when("04-main-en", lambda s: disclaimer_stroke(s) < 50)
    check(disclaimer_stroke(screen) < 50, "the disclaimer stayed open")
    # The window rests on a finished picture: the main panel, new on screen,
    # takes a few frames to lay itself out, and more frames change nothing.
    d.wait_rest("the window to rest on the main panel")
    rested = d.screen()
    d.move(*NOWHERE)
    check(d.screen().crop(INSTALL_TOP) == rested.crop(INSTALL_TOP),
          "the main panel changed when the window drew again: it rested half laid out")
    en_title = screen.crop(TITLE_AREA)

    d.click(*HEADER_COMBO)
    d.click(*HEADER_COMBO_PT)
    wait_for(lambda: settings_has(d, 'language = "pt-BR"'), "the header switch was not saved")
    screen = d.screen_when("05-main-pt", lambda s: s.crop(TITLE_AREA) != en_title)
    check(screen.crop(TITLE_AREA) != en_title, "the header's texts did not change")

    # Typed: a folder without WoW.exe, then the real game folder.
    game = os.path.join(work, "game")
    os.makedirs(os.path.join(game, "Data"))
    d.replace_field(*GAME_FIELD, game)
    wait_for(lambda: settings_has(d, 'game_path = "%s"' % game), "the typed folder was not saved")
    screen = d.screen_when("06-folder-without-wow", lambda s: s.count_text(RED, FOLDER_CHECK_ROW) > 30)
    check(screen.count_text(RED, FOLDER_CHECK_ROW) > 30, "no folder error row")
    subprocess.run([write_pe, os.path.join(game, "WoW.exe")], check=True)
    d.move(600, 800)  # a frame to see the new file
    screen = d.screen_when("07-folder-typed", lambda s: s.count_text(GREEN, FOLDER_CHECK_ROW) > 30)
    check(screen.count_text(GREEN, FOLDER_CHECK_ROW) > 30, "no valid-folder row for the typed folder")
    check(screen.count_text(RED, FOLDER_CHECK_ROW) == 0, "the error row stayed")

    # Picked: the stand-in zenity prints another game folder.
    picked = os.path.join(work, "Jogo Antigo")
    os.makedirs(os.path.join(picked, "Data"))
    subprocess.run([write_pe, os.path.join(picked, "WoW.exe")], check=True)
    with open(os.path.join(work, "zenity-answer"), "w") as f:
        f.write(picked)
    d.click(*GAME_BROWSE)
    wait_for(lambda: settings_has(d, 'game_path = "%s"' % picked), "the picked folder was not saved")
    with open(os.path.join(work, "zenity-args")) as f:
        args = f.read().splitlines()
    check(args[:3] == ["--file-selection", "--directory", "--modal"], "zenity arguments: %r" % args)
    check(args[-1] == "--filename=" + game + "/", "zenity initial folder: %r" % args)
    screen = d.screen_when("08-folder-picked", lambda s: s.count_text(GREEN, FOLDER_CHECK_ROW) > 30)
    check(screen.count_text(GREEN, FOLDER_CHECK_ROW) > 30, "no valid-folder row for the picked folder")

    # The web link: the stand-in xdg-open stays open until released, and the
    # window answers meanwhile.
    d.click(*TAB_ABOUT_PT)
    about = d.screen_when("09-about-pt", lambda s: s.count_text(GREEN, FOLDER_CHECK_ROW) == 0)
    d.click(*WEB_LINK_PT)
    wait_for(lambda: os.path.exists(os.path.join(work, "xdg-open-args")), "the link opened nothing")
    with open(os.path.join(work, "xdg-open-args")) as f:
        check(f.read().splitlines() == ["https://glimmerfen.net"], "xdg-open was given another address")
    d.click(*TAB_INSTALL)
    screen = d.screen_when("10-install-while-browser-open", lambda s: s.count_text(GREEN, FOLDER_CHECK_ROW) > 30)
    check(screen.count_text(GREEN, FOLDER_CHECK_ROW) > 30, "the window waited for the browser")
    open(os.path.join(work, "xdg-open-release"), "w").close()


def decline(d, work, write_pe):
    d.screen_when("01-disclaimer", lambda s: s.count(DISCLAIMER_STROKE, (245, 330, 246, 570), 1) > 200)
    d.click(*DISCLAIMER_DECLINE_PT)
    wait_for(lambda: d.proc.poll() is not None, "Decline did not close the window")
    check(d.proc.returncode == 0, "exit code %d after Decline" % d.proc.returncode)
    check(d.settings_text() is None, "Decline wrote the settings")


def choose_source_mode(d, index):
    d.click(*TAB_ABOUT_EN)
    d.click(*SOURCE_COMBO_EN)
    d.click(SOURCE_COMBO_EN[0] - 40, SOURCE_COMBO_EN[1] + 25 + index * SOURCE_ITEM_STEP)


def click_modal_button(d, name, x):
    screen = d.screen_when(name, lambda s: modal_buttons_row(s) is not None)
    y = modal_buttons_row(screen)
    check(y is not None, "no modal window in " + name)
    d.click(x, y)
    return screen


def install_restore_error(d, work, write_pe):
    launcher = d.exe
    accept_disclaimer(d)
    d.click(*HEADER_COMBO)
    d.click(*HEADER_COMBO_EN)
    wait_for(lambda: settings_has(d, 'language = "en"'), "English was not chosen")

    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "1172"))
    with open(os.path.join(source, "1172", "realmlist.wtf"), "w") as f:
        f.write("set realmlist logon.glimmerfen.net\n")
    for plug_in in ("nampower.dll", "VanillaHelpers.dll"):
        with open(os.path.join(source, plug_in), "wb") as f:
            f.write(os.urandom(70000))
    game = os.path.join(work, "game")
    os.makedirs(os.path.join(game, "Data"))
    subprocess.run([write_pe, os.path.join(game, "WoW.exe")], check=True)
    with open(os.path.join(game, "realmlist.wtf"), "w") as f:
        f.write("set realmlist old.example\n")  # makes Start ask before overwriting
    oracle = os.path.join(work, "game-by-apply")
    shutil.copytree(game, oracle)

    choose_source_mode(d, 1)  # Local
    wait_for(lambda: settings_has(d, 'source_mode = "Local"'), "the source mode was not saved")
    d.replace_field(*LOCAL_DIR_FIELD_EN, source)
    wait_for(lambda: settings_has(d, 'local_source_dir = "%s"' % source), "the local folder was not saved")
    d.shot("01-about-local-source")
    d.click(*TAB_INSTALL)
    d.replace_field(*GAME_FIELD, game)
    d.click(*CLEAR_EN)
    d.click(*VANILLAHELPERS_CHECKBOX)
    d.click(*NAMPOWER_CHECKBOX)
    wait_for(lambda: settings_has(d, 'selected_files = ["VanillaHelpers.dll", "nampower.dll", "realmlist.wtf"]'),
             "the file selection was not saved")
    d.shot("02-install-ready")

    d.click(*START)
    click_modal_button(d, "03-overwrite-confirmation", 360)  # Yes
    subprocess.run([launcher, "apply", "--game", oracle, "--files", "VanillaHelpers.dll,nampower.dll,realmlist.wtf", "--source", "local",
                    "--local-dir", source, "--vanilla-tweaks", "--server-patch"], check=True,
                   stdout=subprocess.DEVNULL)
    expected = tree(oracle)
    wait_for(lambda: tree(game) == expected, "the window's install differs from apply's")
    d.move(600, 820)
    d.shot("04-installed")

    restored = os.path.join(work, "game-by-restore")
    shutil.copytree(oracle, restored)
    subprocess.run([launcher, "restore", "--game", restored, "--source", "local", "--local-dir", source], check=True,
                   stdout=subprocess.DEVNULL)
    d.click(*RESTORE)
    check(tree(game) == expected, "the restore ran before its confirmation")
    click_modal_button(d, "05-restore-confirmation", 340)  # Yes
    expected = tree(restored)
    wait_for(lambda: tree(game) == expected, "the window's restore differs from restore's")
    d.move(600, 820)
    d.shot("06-restored")

    # Build mode with a 3.3.5a client folder that does not exist.
    choose_source_mode(d, 0)
    d.click(*TAB_INSTALL)
    d.replace_field(*CLIENT_FIELD_EN, os.path.join(work, "no-such-client"))
    d.click(*START)
    screen = click_modal_button(d, "07-error-window", 360)  # OK
    middle = (335, 300, 815, 600)
    check(screen.count_text(RED, middle) > 30, "the error window shows no red text")
    d.move(600, 820)
    screen = d.screen_when("08-error-closed", lambda s: s.count_text(RED, middle) == 0)
    check(screen.count_text(RED, middle) == 0, "OK did not close the error window")
    check(modal_buttons_row(screen) is None, "a modal window is still open")


def keyboard(d, work, write_pe):
    """Tab and Shift+Tab move the focus through the enabled items of a window and pass
    over disabled ones, Space and Return press what has the focus, a button disabled
    under the focus stays deaf, and text fields take typed text, spaces included."""
    d.screen_when("01-disclaimer", lambda s: disclaimer_stroke(s) > 200)
    d.click(*DISCLAIMER_COMBO)
    d.click(*DISCLAIMER_EN)
    wait_for(lambda: settings_has(d, 'language = "en"'), "the language was not saved")
    # With the mouse used last, Tab goes to the first item (the language list); Shift+Tab
    # goes round to the last (Decline) and back over the disabled Accept to the check
    # box; Space ticks it, Tab goes to Accept and Return presses it.
    for key in ("Tab", "shift+Tab", "shift+Tab"):
        d.tap(key)
    d.key("space")
    d.tap("Tab")
    d.key("Return")
    wait_for(lambda: settings_has(d, "disclaimer_accepted = true") or d.proc.poll() is not None,
             "the keys did not accept the disclaimer")
    check(d.proc.poll() is None, "the keys declined the disclaimer: the focus was not where they put it")
    screen = d.screen_when("02-main", lambda s: disclaimer_stroke(s) < 50)
    check(disclaimer_stroke(screen) < 50, "the disclaimer stayed open")

    game = os.path.join(work, "a game folder")
    os.makedirs(os.path.join(game, "Data"))
    subprocess.run([write_pe, os.path.join(game, "WoW.exe")], check=True)
    plug_in = os.path.join(game, "nampower.dll")
    with open(plug_in, "wb") as f:
        f.write(b"a plug-in that a restore removes")
    d.replace_field(*GAME_FIELD, game)
    wait_for(lambda: settings_has(d, 'game_path = "%s"' % game), "the typed folder was not saved")
    client = os.path.join(work, "no such client")
    d.replace_field(*CLIENT_FIELD_EN, client)
    wait_for(lambda: settings_has(d, 'client_335_path = "%s"' % client), "the typed client folder was not saved")
    # Tab out of the field to its Browse button and Shift+Tab back in, with the focus
    # shown; Return ends the edit there and does not open the field again, so the Space
    # after it opens the field rather than being typed into it.
    d.click(*CLIENT_FIELD_EN)
    d.tap("Tab")
    d.tap("shift+Tab")
    d.type("x")
    d.key("Return")
    edited = d.settings_text()
    d.key("space")
    check(d.settings_text() == edited, "Return opened the field again after ending its edit: Space was typed into it")

    d.click(*START)  # build mode, with a client folder that does not exist
    d.screen_when("03-error-window", lambda s: modal_buttons_row(s) is not None)
    d.tap("Tab")
    d.key("space")
    screen = d.screen_when("04-error-closed", lambda s: modal_buttons_row(s) is None)
    check(modal_buttons_row(screen) is None, "Tab and Space did not press the error window's OK")

    d.click(*RESTORE)
    d.screen_when("05-restore-confirmation", lambda s: modal_buttons_row(s) is not None)
    d.tap("Tab")  # Yes
    d.tap("Tab")  # No
    d.key("Return")
    screen = d.screen_when("06-confirmation-closed", lambda s: modal_buttons_row(s) is None)
    check(modal_buttons_row(screen) is None, "Tab, Tab and Return did not press a button of the confirmation")
    d.wait_rest("the window to rest, with no job")
    check(os.path.exists(plug_in), "the keys pressed Yes, not No: the restore ran")

    # The focus is back on Restore. Without a usable game folder Restore is disabled and
    # Space does nothing; with the folder back, Space presses it.
    exe = os.path.join(game, "WoW.exe")
    os.rename(exe, exe + ".away")
    d.key("space")
    check(modal_buttons_row(d.pixels("07-space-on-disabled-restore")) is None, "Space pressed the disabled Restore")
    os.rename(exe + ".away", exe)
    d.key("space")
    screen = d.screen_when("08-restore-by-space", lambda s: modal_buttons_row(s) is not None)
    check(modal_buttons_row(screen) is not None, "Space did not press Restore, which has the focus")


SCENARIOS = {"first_start": first_start, "decline": decline, "install_restore_error": install_restore_error,
             "keyboard": keyboard}


def main():
    scenario, launcher, write_pe, artefacts = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="gf-window-") as work:
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        zenity = os.path.join(bin_dir, "zenity")
        with open(zenity, "w") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s/zenity-args'; done\n"
                    "cat '%s/zenity-answer' && echo\n" % (work, work))
        os.chmod(zenity, 0o755)
        xdg_open = os.path.join(bin_dir, "xdg-open")
        with open(xdg_open, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s/xdg-open-args.part'\n"
                    "mv '%s/xdg-open-args.part' '%s/xdg-open-args'\n"
                    "while [ ! -e '%s/xdg-open-release' ] && [ -d '%s' ]; do sleep 0.1; done\n"
                    % (work, work, work, work, work))
        os.chmod(xdg_open, 0o755)
        exe_dir = os.path.join(work, "exe")
        os.makedirs(exe_dir)
        shutil.rmtree(artefacts, ignore_errors=True)
        d = WindowDriver(launcher, exe_dir, artefacts,
                         {"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
        try:
            SCENARIOS[scenario](d, work, write_pe)
        finally:
            d.close()
    print("window scenario %s: 1 passed, 0 failed" % scenario)


if __name__ == "__main__":
    main()
