import { memo, useState } from 'react';
import type { Decision } from '../types';

/** The reason of the first committed decision. */
export function situationText(decisions: Decision[]): string {
  const committed = decisions.find((d) => d.status === 'committed');
  const reason = committed?.plan?.reason;
  return reason ? reason : '等待 AI 根据本场实际输入分析。';
}

export const SituationSummary = memo(function SituationSummary({ decisions }: { decisions: Decision[] }) {
  const [open, setOpen] = useState(false);
  return (
    <details
      className="rounded-lg border border-gray-800 bg-gray-900/60 px-3 py-2"
      onToggle={(event) => setOpen(event.currentTarget.open)}
    >
      <summary className="cursor-pointer text-sm text-gray-200">{open ? '局势分析 收起' : '局势分析 展开'}</summary>
      <p className="whitespace-pre-wrap pt-2 text-sm text-gray-300">{situationText(decisions)}</p>
    </details>
  );
});
