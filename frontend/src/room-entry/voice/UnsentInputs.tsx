// Recognised speech that the voice link could not file before it stopped, kept in sight under
// the transcript so that the host can pass it on by hand.
import type { UnsentInput } from './VoiceLink';

export function UnsentInputs({ inputs }: { inputs: UnsentInput[] }) {
  if (inputs.length === 0) return null;
  return (
    <section
      aria-label="未发送的现场语音"
      className="max-h-40 space-y-1 overflow-y-auto rounded-lg border border-amber-500/40 bg-amber-500/10 p-3 text-sm"
    >
      <h3 className="text-xs font-medium text-amber-200">以下现场语音未发送给 AI 主持</h3>
      <ul className="space-y-1">
        {inputs.map((input) => (
          <li key={input.key} className="text-amber-100">
            未发送 · {input.text}
          </li>
        ))}
      </ul>
    </section>
  );
}
