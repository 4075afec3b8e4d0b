// The editor's own texts: buttons, messages and dialogs, each by a name, so that the code and the
// tests use one copy. The texts printed on sheets and in Word are Core's, not these.
var Texts = (function () {
  "use strict";

  return {
    // ---------- the shell: server calls, dialogs, the first start ----------

    // ---------- the editor: the list, the form, the preview, the outputs ----------

    // ---------- the question bank ----------

    // ---------- import and export ----------

    // ---------- the grading screen ----------

    // ---------- end ----------
    _: null
  };
})();
if (typeof module !== "undefined") module.exports = Texts;
