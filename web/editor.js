// The editor's state, one object that each of its parts reads and changes: the document in memory
// and what the page notes about it between events (the field being typed in, the preview's choice).
var Editor = {
  // The exam document; until the stored one arrives (loaded) an empty stand-in, which storing
  // would put in place of the teacher's exams.
  D: Core.blank(),
  loaded: false,
  // A large document is shown before all of it is clean: for its first frame, D holds the open
  // exam alone and the list is drawn from what Core.opening read of every exam. The rest is
  // cleaned a slice at a time once that frame is drawn, and at once before anything else uses D:
  // any input, a save, a backup's question or the bank.
  opening: null,
  // The pause before a change is stored, and whether the window is going away as it is sent.
  saveTimer: 0,
  leaving: false,
  // The undo history, and the field being typed in with what its step noted when the typing
  // began: a run of keystrokes in one field is one step, closed when the field is left or any
  // other change comes.
  H: Undo.history(200),
  typing: null,
  // What a question had in each type it was given during this visit (see Edits.retype).
  before: {},
  // The preview's choice (a version's place, "k", "s" or "g"), its pending redraw, and the size
  // the teacher chose for it, kept by the page between starts.
  PV: "0",
  pvTimer: 0,
  look: View.read(window.localStorage),
  // Where the chosen picture file goes, and the text field last in use for the emphasis buttons.
  picFor: null,
  lastField: null,
  // The versions the teacher left out of printing, by place; kept, like the print dialog's
  // other choices, for the life of the page.
  prOff: {}
};
