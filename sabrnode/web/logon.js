// The sysop's logon: the names and password posted to the node, which
// answers with the session cookie and the sysop's page is opened; a wrong
// try may wait a while for its answer, as at a call's logon.
'use strict';

(function () {
  const form = document.getElementById('logon');
  const answer = document.getElementById('answer');
  const submit = document.getElementById('submit');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const value = (id) => document.getElementById(id).value;
    submit.disabled = true;
    answer.textContent = 'Checking\u2026';
    try {
      const reply = await fetch('sysop/logon', {
        method: 'POST',
        headers: { 'Content-Type': 'text/plain' },
        body: `${value('first').trim()}\n${value('last').trim()}\n${value('password')}`,
        credentials: 'same-origin',
      });
      if (reply.ok) {
        window.location.assign('sysop.html');
        return;
      }
      answer.textContent = `Refused: ${(await reply.text()).trim() || reply.status}`;
    } catch (error) {
      answer.textContent = `No answer from the node: ${error.message}`;
    }
    submit.disabled = false;
  });
})();
